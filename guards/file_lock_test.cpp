// The write lock on a whole file: between two opens of it in one process,
// and against another process that lets go later.

#include "guards/file_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include "dos/file.h"
#include "names/entry_lookup.h"
#include "testing/host_temp_tree.h"

namespace dos {
namespace {

using namespace std::chrono_literals;

// Whether another open of `host` could lock `length` bytes from `start`
// for writing just now.
bool lockableElsewhere(const std::string& host, off_t start, off_t length) {
  // A separate open has its own open file description, so its lock contends with one held through
  // another open in this process. The close drops whatever the probe locked.
  const int descriptor = ::open(host.c_str(), O_RDWR | O_CLOEXEC);
  // Zeroed first because open-file-description locks require l_pid to be 0.
  struct flock range {};
  range.l_type = F_WRLCK;
  range.l_whence = SEEK_SET;
  range.l_start = start;
  range.l_len = length;
  const bool locked = ::fcntl(descriptor, F_OFD_SETLK, &range) == 0;
  ::close(descriptor);
  return locked;
}

TEST(FileLock, HeldByOneOpenFileUntilItIsClosed) {
  EntryLookup lookup;
  HostTempTree tree;
  const std::string host = tree.write("files.bbs", "OLD\r\n");
  File first, second;
  ASSERT_EQ(openForWriting(lookup, tree.dos("FILES.BBS"), first), 0);
  ASSERT_EQ(openForWriting(lookup, tree.dos("FILES.BBS"), second), 0);
  ASSERT_EQ(lockFile(first, 0ms), 0);
  // The sleeps are nominally 1, 2, 4 and 8 ms, then the 15 left of the 30 instead of 16, before a
  // last try gives up.
  EXPECT_EQ(lockFile(second, 30ms), codes::lockViolation);
  EXPECT_FALSE(lockableElsewhere(host, 0, 1));
  EXPECT_FALSE(lockableElsewhere(host, 1 << 20, 1)) << "bytes a later append adds are locked too";
  EXPECT_EQ(lockFile(first, 0ms), 0) << "the holder may lock again";

  closeFile(first);
  EXPECT_EQ(lockFile(second, 0ms), 0);

  File reading, closed;
  ASSERT_EQ(openForReading(lookup, tree.dos("FILES.BBS"), reading), 0);
  // The kernel rejects the lock for the descriptor's mode, an error lockFile returns at once
  // rather than waiting.
  EXPECT_NE(lockFile(reading, 0ms), 0) << "a write lock needs a file open for writing";
  EXPECT_EQ(lockFile(closed, 0ms), codes::invalidHandle);
}

TEST(FileLock, WaitsForAnotherProcessToLetGo) {
  EntryLookup lookup;
  HostTempTree tree;
  const std::string host = tree.write("files.bbs", "OLD\r\n");
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t holder = ::fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    const int descriptor = ::open(host.c_str(), O_RDWR);
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    const char held = ::fcntl(descriptor, F_OFD_SETLK, &whole) == 0 ? '1' : '0';
    // Sent only after the lock was tried, so the parent cannot get to the file first.
    if (::write(ready[1], &held, 1) != 1) ::_exit(1);
    ::usleep(200000);
    ::_exit(0);  // the lock goes with the process
  }
  ::close(ready[1]);
  char held = '0';
  // With the parent's write end closed, a child that dies early yields end of file here instead of
  // a hang.
  ASSERT_EQ(::read(ready[0], &held, 1), 1);
  ::close(ready[0]);
  ASSERT_EQ(held, '1');

  File file;
  ASSERT_EQ(openForWriting(lookup, tree.dos("FILES.BBS"), file), 0);
  // The child holds on for about 200 ms, so this passes through several sleeps, capped at 50 ms
  // each; 10 s is only the limit.
  EXPECT_EQ(lockFile(file, 10s), 0);
  ::waitpid(holder, nullptr, 0);
}

}  // namespace
}  // namespace dos
