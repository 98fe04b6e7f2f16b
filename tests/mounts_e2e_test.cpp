// A board reached through a FUSE mount (bindfs) while its uploads are
// written through another mount of the same folder: a writer that no lease
// and no process table of this kernel can see, as another NFS client or a
// second FUSE mount would be.

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <ctime>
#include <sstream>

#include "testing/e2e_support.h"

namespace {

using namespace e2e;

// Why a FUSE mount cannot be made here; empty when it can.
std::string fuseUnavailable() {
  if (geteuid() != 0) return "needs root to mount";
  if (access("/dev/fuse", R_OK | W_OK) != 0) return "no /dev/fuse here";
  if (access("/usr/bin/bindfs", X_OK) != 0) return "bindfs is not installed";
  return "";
}

// `folder` seen through bindfs at `at`; unmounted when this goes.
class SecondMount {
 public:
  SecondMount(const fs::path& folder, const fs::path& at) {
    fs::create_directories(at);
    if (run({"/usr/bin/bindfs", folder.string(), at.string()}, folder).status == 0) at_ = at;
  }
  ~SecondMount() {
    if (!at_.empty() && umount(at_.c_str()) != 0) umount2(at_.c_str(), MNT_DETACH);
  }
  SecondMount(const SecondMount&) = delete;
  SecondMount& operator=(const SecondMount&) = delete;

  bool mounted() const { return !at_.empty(); }
  fs::path operator/(const std::string& relative) const { return at_ / relative; }

 private:
  fs::path at_;
};

TEST(AnotherMount, AnUploadWrittenThroughItWaitsUntilQuietFiveMinutes) {
  if (const std::string why = fuseUnavailable(); !why.empty()) GTEST_SKIP() << why;
  Bbs bbs;
  Scratch mounts;
  const SecondMount view(bbs.root(), mounts / "board");
  if (!view.mounted()) GTEST_SKIP() << "bindfs could not mount the board here";

  makeZip(bbs.upload("OLD.ZIP"), {{"FILE_ID.DIZ", "Sent an hour ago.\r\n"}});
  ASSERT_TRUE(setTimeFromNow(bbs.upload("OLD.ZIP"), -3600));
  // Written whole and closed a moment ago: nobody can be seen writing it,
  // which proves nothing here.
  makeZip(bbs.upload("JUST.ZIP"), {{"FILE_ID.DIZ", "Closed just now.\r\n"}});
  Scratch work;
  makeZip(work / "HELD.ZIP",
          {{"FILE_ID.DIZ", "Arriving.\r\n"}, {"DATA.BIN", std::string(6000, 'd')}});
  const std::string heldBytes = contentOf(work / "HELD.ZIP");
  const std::string oldSize = std::to_string(fs::file_size(bbs.upload("OLD.ZIP")));
  const std::string justSize = std::to_string(fs::file_size(bbs.upload("JUST.ZIP")));

  // The writer works through the folder itself, the run through the mount.
  const int held = open(bbs.upload("HELD.ZIP").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(held, 0);
  const std::size_t prefix = 133;
  ASSERT_EQ(write(held, heldBytes.data(), prefix), static_cast<ssize_t>(prefix));

  const std::vector<std::string> argv = {binary("kelpra"), (view / "kelpra.cfg").string()};
  const CapturedResult first = runCapturingError(argv, view / "incoming", bbs.environment());
  EXPECT_EQ(first.status, 0) << first.error;
  const std::string waits =
      " bytes: passed over, may still be being written: its writers cannot be seen, and its last "
      "write is under 5 minutes old";
  const std::vector<std::string> expected = {
      "kelpra: run with the configuration " + (view / "kelpra.cfg").string(),
      "kelpra: HELD.ZIP, " + std::to_string(prefix) + waits,
      "kelpra: JUST.ZIP, " + justSize + waits,
      "kelpra: OLD.ZIP, " + oldSize + " bytes: to the upload directory with an entry of 1 line",
      "kelpra: 1 file moved, 1 file processed",
  };
  EXPECT_EQ(recordLines(first.error), expected) << first.error;
  EXPECT_EQ(namesIn(bbs / "incoming"), (std::set<std::string>{"HELD.ZIP", "JUST.ZIP"}));
  EXPECT_EQ(contentOf(bbs.upload("HELD.ZIP")), heldBytes.substr(0, prefix));

  // Finished, and quiet for over 5 minutes (its times set through the
  // run's own mount, as the writer's last write would stand there).
  ASSERT_EQ(write(held, heldBytes.data() + prefix, heldBytes.size() - prefix),
            static_cast<ssize_t>(heldBytes.size() - prefix));
  close(held);
  for (const char* name : {"HELD.ZIP", "JUST.ZIP"})
    ASSERT_TRUE(setTimeFromNow(view / "incoming" / name, -6 * 60)) << name;
  const CapturedResult second = runCapturingError(argv, view / "incoming", bbs.environment());
  EXPECT_EQ(second.status, 0) << second.error;
  EXPECT_EQ(contentOf(bbs / "files" / "HELD.ZIP"), heldBytes) << second.error;
  EXPECT_TRUE(namesIn(bbs / "incoming").empty()) << second.error;
  const std::string list = contentOf(bbs / "FILES.BBS");
  for (const char* name : {"OLD.ZIP ", "HELD.ZIP ", "JUST.ZIP "})
    EXPECT_NE(list.find(name), std::string::npos) << name << "\n" << list;
}

TEST(AnotherMount, TheCheckSaysWhichRuleHoldsAndWarnsOfAListOnFuse) {
  if (const std::string why = fuseUnavailable(); !why.empty()) GTEST_SKIP() << why;
  Bbs bbs;
  Scratch mounts;
  const SecondMount view(bbs.root(), mounts / "board");
  if (!view.mounted()) GTEST_SKIP() << "bindfs could not mount the board here";
  const std::string fuseRule =
      "uploads still arriving: the incoming directory lies on a FUSE mount, not a local file "
      "system: a writer on another machine or through another mount shows in no lease and no "
      "process table, so each upload waits until its last write is 5 minutes old\n";
  const std::string listWarning = "  warning: the file list lies on a FUSE mount";

  const Result throughMount = run({binary("kelpra"), "--check", (view / "kelpra.cfg").string()},
                                  view / "incoming", bbs.environment());
  EXPECT_NE(throughMount.output.find(fuseRule), std::string::npos) << throughMount.output;
  EXPECT_NE(throughMount.output.find(listWarning), std::string::npos) << throughMount.output;
  // The writers' line says what the run then does: no lease is taken for proof.
  EXPECT_NE(throughMount.output.find("writers of uploads: seen not at all: the directory lies on "
                                     "a FUSE mount"),
            std::string::npos)
      << throughMount.output;
  EXPECT_EQ(throughMount.output.find("CAP_LEASE"), std::string::npos) << throughMount.output;

  const Result direct = run({binary("kelpra"), "--check", (bbs / "kelpra.cfg").string()},
                            bbs / "incoming", bbs.environment());
  EXPECT_NE(direct.output.find(", a local file system, where every writer works through this "
                               "kernel: what a lease or the process table shows of them holds\n"),
            std::string::npos)
      << direct.output;
  EXPECT_EQ(direct.output.find(listWarning), std::string::npos) << direct.output;
}

}  // namespace
