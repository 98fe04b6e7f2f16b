/*
 * Checks both writer queries against a real second process: a forked child holds the file open
 * with chosen flags while the parent asks. One pipe reports that the child's open succeeded, the
 * other keeps the child alive until its Holder leaves scope.
 */
#include "dos/open_writers.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "testing/host_temp_tree.h"

namespace dos {
namespace {

// A child process that holds `host` open with `flags` until it is told to go.
class Holder {
 public:
  Holder(const std::string& host, int flags) {
    int ready[2];
    if (::pipe(ready) != 0 || ::pipe(go_) != 0) std::abort();
    child_ = ::fork();
    if (child_ == 0) {
      ::close(go_[1]);
      const int file = ::open(host.c_str(), flags);
      char byte = file >= 0 ? 'y' : 'n';
      // The read blocks until the parent closes its end of the pipe; the end of file then returns
      // 0, which is not an error, and the child exits.
      if (::write(ready[1], &byte, 1) != 1 || ::read(go_[0], &byte, 1) < 0) _exit(1);
      _exit(0);
    }
    char byte = 0;
    if (::read(ready[0], &byte, 1) != 1 || byte != 'y') std::abort();
    ::close(ready[0]);
    ::close(ready[1]);
  }
  // Closing the write end must come before the wait, since it is what lets the child go.
  ~Holder() {
    ::close(go_[1]);
    ::waitpid(child_, nullptr, 0);
    ::close(go_[0]);
  }

 private:
  pid_t child_ = -1;
  int go_[2] = {-1, -1};
};

TEST(OpenWriters, OnlyAnotherProcessWritingCounts) {
  HostTempTree tree;
  const std::string host = tree.write("busy.zip", "PK");
  const std::string name = tree.dos("BUSY.ZIP");
  EXPECT_FALSE(isOpenForWritingElsewhere(name));
  EXPECT_FALSE(hasWriterInProcessTable(name));
  {
    Holder reader(host, O_RDONLY);
    EXPECT_FALSE(isOpenForWritingElsewhere(name));
    EXPECT_FALSE(hasWriterInProcessTable(name));
  }
  for (int flags : {O_WRONLY | O_APPEND, O_RDWR}) {
    Holder writer(host, flags);
    EXPECT_TRUE(isOpenForWritingElsewhere(name)) << flags;
    EXPECT_TRUE(hasWriterInProcessTable(name)) << flags;
  }
  // The last Holder has reaped its child by now, so the child's descriptor is surely closed.
  EXPECT_FALSE(isOpenForWritingElsewhere(name));
  // This process's own descriptors are not another's.
  const int own = ::open(host.c_str(), O_WRONLY);
  EXPECT_FALSE(hasWriterInProcessTable(name));
  ::close(own);
  EXPECT_FALSE(isOpenForWritingElsewhere(tree.dos("NONE.ZIP")));
  EXPECT_FALSE(isOpenForWritingElsewhere(tree.dos("")));
}

}  // namespace
}  // namespace dos
