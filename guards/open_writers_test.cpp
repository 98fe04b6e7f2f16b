/*
 * Checks which answer the writer test and the directory check give for different users, using real
 * processes. A Holder forks a child that keeps a file open while the test looks, and runAs forks a
 * second child that takes on an Identity, asks the question and sends the answer back as text. The
 * parent stays root throughout, so it can set up the next case. Cases that change user need root
 * and a temporary tree that others can pass through; without these the two tests with such cases
 * skip themselves.
 */
#include "guards/open_writers.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "names/entry_lookup.h"
#include "testing/host_temp_tree.h"

namespace dos {
namespace {

// An account with no rights over root's files or processes.
constexpr uid_t nobody = 65534;

// Groups go before the user: once the user is no longer root, the process may not change them.
// Real, effective and saved ids are all set, so no root id is left to return to.
bool becomeNobody() {
  return ::setgroups(0, nullptr) == 0 && ::setresgid(nobody, nobody, nobody) == 0 &&
         ::setresuid(nobody, nobody, nobody) == 0;
}

// A child process that holds `host` open with `flags` until it is told to go;
// as `nobody` when asked, after the open, and inspectable by that user.
class Holder {
 public:
  // Returns once the child has reported its open through `ready`, so a check made after
  // construction cannot run ahead of the writer. A failed open or change of user aborts the test
  // program.
  Holder(const std::string& host, int flags, bool asNobody = false) {
    int ready[2];
    if (::pipe(ready) != 0 || ::pipe(go_) != 0) std::abort();
    child_ = ::fork();
    // The child must drop its copy of the write end, or its read below would never reach end of
    // file and the destructor would wait forever.
    if (child_ == 0) {
      ::close(go_[1]);
      const int file = ::open(host.c_str(), flags);
      bool held = file >= 0;
      // The file is opened while still root, which lets nobody hold a file of root's for writing.
      // Changing user clears the dumpable flag, and without setting it again other processes of
      // nobody could not read this one's descriptors under /proc.
      if (held && asNobody) held = becomeNobody() && ::prctl(PR_SET_DUMPABLE, 1) == 0;
      char byte = held ? 'y' : 'n';
      // No byte is ever sent through go_: the read blocks until the parent closes its end, then
      // returns 0.
      if (::write(ready[1], &byte, 1) != 1 || ::read(go_[0], &byte, 1) < 0) _exit(1);
      _exit(0);
    }
    char byte = 0;
    if (::read(ready[0], &byte, 1) != 1 || byte != 'y') std::abort();
    ::close(ready[0]);
    ::close(ready[1]);
  }
  // Waits for the child to end, so its descriptor is gone before the next check looks.
  ~Holder() {
    ::close(go_[1]);
    ::waitpid(child_, nullptr, 0);
    ::close(go_[0]);
  }

 private:
  pid_t child_ = -1;
  int go_[2] = {-1, -1};
};

// Whom the check runs as.
struct Identity {
  bool asNobody = false;
  bool leaseCapability = false;  // kept through the change to nobody
  bool hidingProc = false;       // /proc shows only the processes it may inspect
};

// The order matters: the namespace and mount need root, so they come before the change of user.
// False means a step was refused.
bool takeOn(const Identity& who) {
  if (who.hidingProc) {
    // The mounts are made private before /proc is covered, so the hiding /proc stays in this
    // child's namespace and does not spread to the host's.
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, "hidepid=invisible") !=
            0)
      return false;
  }
  if (!who.asNobody) return true;
  // Leaving user 0 normally clears the permitted capabilities too. This keeps them through the
  // change, but the effective ones are still lost, so capset has to raise CAP_LEASE again
  // afterwards.
  if (who.leaseCapability && ::prctl(PR_SET_KEEPCAPS, 1) != 0) return false;
  if (!becomeNobody()) return false;
  if (!who.leaseCapability) return true;
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  // Version 3 spreads the capabilities over two 32-bit words; CAP_LEASE is number 28, so its bit
  // lies in the first. All the other bits stay zero, which drops the rest of root's rights, among
  // them the one to inspect any process.
  data[0].effective = data[0].permitted = 1u << CAP_LEASE;
  return ::syscall(SYS_capset, &header, data) == 0;
}

// `work` run in a child process as `who`; its text comes back through a
// pipe, "skip" when the identity could not be taken on.
std::string runAs(const Identity& who, const std::function<std::string()>& work) {
  int result[2];
  if (::pipe(result) != 0) std::abort();
  // Changes of user, capabilities and namespace cannot all be undone, so they are made in a child
  // and end with it.
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(result[0]);
    const std::string text = takeOn(who) ? work() : "skip";
    const bool sent =
        ::write(result[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
    _exit(sent ? 0 : 1);
  }
  ::close(result[1]);
  std::string text;
  char buffer[512];
  // Reads to end of file before waiting for the child, so a long answer cannot block it on a full
  // pipe. A child that dies early yields an empty text, which matches no expected answer.
  for (ssize_t got; (got = ::read(result[0], buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<std::size_t>(got));
  ::close(result[0]);
  ::waitpid(child, nullptr, 0);
  return text;
}

// Why nobody could not take part: empty when it can.
std::string nobodyUnavailable(const HostTempTree& tree) {
  if (::geteuid() != 0) return "needs root to act as another user";
  ::chmod(tree.host().c_str(), 0755);
  // Climbs from the tree towards the root, which itself is not tested. For /tmp/x it looks at
  // /tmp/x and /tmp; one directory without search permission for others would make nobody's
  // lookups fail for the wrong reason.
  for (std::filesystem::path at = tree.host(); at != at.root_path(); at = at.parent_path()) {
    struct stat status;
    if (::stat(at.c_str(), &status) != 0 || (status.st_mode & S_IXOTH) == 0)
      return at.string() + " cannot be passed by other users";
  }
  return "";
}

std::string answerText(OpenWriters answer) {
  switch (answer) {
    case OpenWriters::none:
      return "none";
    case OpenWriters::found:
      return "found";
    case OpenWriters::unseen:
      return "unseen";
  }
  return "?";
}

TEST(OpenWriters, OnlyAnotherProcessWritingCounts) {
  EntryLookup lookup;
  HostTempTree tree;
  const std::string host = tree.write("busy.zip", "PK");
  const std::string name = tree.dos("BUSY.ZIP");
  EXPECT_EQ(openWritersElsewhere(lookup, name), OpenWriters::none);
  {
    Holder reader(host, O_RDONLY);
    EXPECT_EQ(openWritersElsewhere(lookup, name), OpenWriters::none);
  }
  // Each writer is gone at the end of its round, so the check after the loop also shows that the
  // answer falls back to none.
  for (int flags : {O_WRONLY | O_APPEND, O_RDWR}) {
    Holder writer(host, flags);
    EXPECT_EQ(openWritersElsewhere(lookup, name), OpenWriters::found) << flags;
  }
  EXPECT_EQ(openWritersElsewhere(lookup, name), OpenWriters::none);
  EXPECT_EQ(openWritersElsewhere(lookup, tree.dos("NONE.ZIP")), OpenWriters::none);
  EXPECT_EQ(openWritersElsewhere(lookup, tree.dos("")), OpenWriters::none);
}

// Where the lease is refused (not the owner, or no leases on the file
// system), the process table answers when it is whole or names a writer, and
// nothing answers otherwise.
TEST(OpenWriters, ThreeAnswersAsTheOwnerAsAStrangerAndWithoutLeases) {
  EntryLookup lookup;
  HostTempTree tree;
  if (const std::string why = nobodyUnavailable(tree); !why.empty()) GTEST_SKIP() << why;
  const std::string rootsFile = tree.write("roots.zip", "PK");
  const std::string nobodysFile = tree.write("nobodys.zip", "PK");
  ASSERT_EQ(::chown(nobodysFile.c_str(), nobody, nobody), 0);
  // procfs offers no leases; root-owned, and never written here.
  const std::string noLeases = "/proc/version";

  enum class Writer { none, root, nobody };
  // The answers depend on the checker as much as on the writer. With root writing root's file,
  // nobody gets neither a lease nor a view of root's descriptors, so unseen is expected although a
  // writer exists. With nobody writing it, the partial table is enough to name the writer.
  const struct {
    const char* what;
    std::string host;
    Writer writer;
    // Filled in field order: {true} is plain nobody, {true, true} adds CAP_LEASE, and {true,
    // false, true} hides /proc instead.
    Identity checker;
    OpenWriters expected;
  } cases[] = {
      {"its own file, unwritten", nobodysFile, Writer::none, {true}, OpenWriters::none},
      {"its own file, root writes", nobodysFile, Writer::root, {true}, OpenWriters::found},
      {"root's file, unwritten", rootsFile, Writer::none, {true}, OpenWriters::unseen},
      {"root's file, root writes", rootsFile, Writer::root, {true}, OpenWriters::unseen},
      {"root's file, nobody writes", rootsFile, Writer::nobody, {true}, OpenWriters::found},
      {"root's file, with CAP_LEASE", rootsFile, Writer::none, {true, true}, OpenWriters::none},
      {"root's file, writer seen with CAP_LEASE",
       rootsFile,
       Writer::root,
       {true, true},
       OpenWriters::found},
      {"root's file, /proc hiding root's processes",
       rootsFile,
       Writer::none,
       {true, false, true},
       OpenWriters::unseen},
      {"no leases, root reads the whole table", noLeases, Writer::none, {false}, OpenWriters::none},
      {"no leases, a stranger cannot", noLeases, Writer::none, {true}, OpenWriters::unseen},
  };
  for (const auto& c : cases) {
    // Lives for one round, and is started before the checker is forked.
    std::optional<Holder> writer;
    if (c.writer != Writer::none)
      writer.emplace(c.host, O_WRONLY | O_APPEND, c.writer == Writer::nobody);
    const std::string answer =
        runAs(c.checker, [&] { return answerText(openWritersElsewhere(lookup, "C:" + c.host)); });
    if (answer == "skip") {
      // Setting up the hiding /proc may be refused even to root, as in a container. A skip in any
      // other case is a failure.
      EXPECT_TRUE(c.checker.hidingProc) << c.what;
      continue;
    }
    EXPECT_EQ(answer, answerText(c.expected)) << c.what;
  }
}

TEST(WriterSight, ThroughLeasesTheProcessTableOrNothing) {
  EntryLookup lookup;
  HostTempTree tree;
  if (const std::string why = nobodyUnavailable(tree); !why.empty()) GTEST_SKIP() << why;
  tree.directory("empty");
  tree.directory("own");
  tree.write("own/a.zip");
  tree.write("own/b.zip");
  tree.directory("mixed");
  tree.write("mixed/a.zip");
  tree.write("mixed/roots.zip");
  // mixed/roots.zip is left out and stays root's: that one file is enough to deny nobody an answer
  // through ownership.
  for (const char* file : {"own", "own/a.zip", "own/b.zip", "mixed/a.zip"})
    ASSERT_EQ(::chown(tree.host(file).c_str(), nobody, nobody), 0);
  // A directory on procfs: files, and no leases.
  const std::string noLeases = "C:/proc/sys/fs";

  const struct {
    const char* what;
    std::string directory;
    Identity checker;
    SeenThrough expected;
    // A part of the expected explanation, not the whole line.
    const char* how;
  } cases[] = {
      {"root", tree.dos("mixed"), {false}, SeenThrough::leases, "holds CAP_LEASE"},
      {"root, no leases", noLeases, {false}, SeenThrough::processTable, "offers no leases"},
      {"its own files", tree.dos("own"), {true}, SeenThrough::leases, "nobody (uid 65534)"},
      {"a file of root's",
       tree.dos("mixed"),
       {true},
       SeenThrough::nothing,
       "belong to root (uid 0) while this process runs as nobody (uid 65534)"},
      {"no file to try", tree.dos("empty"), {true}, SeenThrough::nothing, "no file is there"},
      {"with CAP_LEASE", tree.dos("mixed"), {true, true}, SeenThrough::leases, "CAP_LEASE"},
      {"no leases, a stranger", noLeases, {true}, SeenThrough::nothing, "cannot be read"},
      {"a hiding /proc", tree.dos("mixed"), {true, false, true}, SeenThrough::nothing, "hidepid"},
  };
  for (const auto& c : cases) {
    const std::string answer = runAs(c.checker, [&] {
      const WriterSight sight = writerSightIn(lookup, c.directory);
      // Both fields travel as one text: leases comes back as "0", a newline and the explanation.
      return std::to_string(static_cast<int>(sight.through)) + "\n" + sight.how;
    });
    if (answer == "skip") {
      EXPECT_TRUE(c.checker.hidingProc) << c.what;
      continue;
    }
    const std::size_t end = answer.find('\n');
    // An empty answer, from a child that died, stops here before it is split.
    ASSERT_NE(end, std::string::npos) << c.what << ": " << answer;
    const std::string how = answer.substr(end + 1);
    EXPECT_EQ(answer.substr(0, end), std::to_string(static_cast<int>(c.expected)))
        << c.what << ": " << how;
    EXPECT_NE(how.find(c.how), std::string::npos) << c.what << ": " << how;
  }
}

}  // namespace
}  // namespace dos
