// Uploads whose writers a run cannot see: kelpra run as another user than
// the one writing the uploads, so that it can neither take a lease on them
// nor read the writer's open files.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <sstream>

#include "testing/board_user.h"
#include "testing/e2e_support.h"

namespace {

using namespace e2e;

TEST(UnseenWriters, RecentUploadsWaitAndOldOnesMove) {
  Bbs bbs;
  if (const std::string why = boardUserUnavailable(bbs.root()); !why.empty()) GTEST_SKIP() << why;
  for (const auto& entry : fs::recursive_directory_iterator(bbs.root()))
    ASSERT_EQ(lchown(entry.path().c_str(), boardUser, boardUser), 0);
  ASSERT_EQ(chown(bbs.root().c_str(), boardUser, boardUser), 0);
  // The uploads belong to root, as an FTP server running as another user
  // leaves them.
  makeZip(bbs.upload("OLD.ZIP"), {{"FILE_ID.DIZ", "Sent an hour ago.\r\n"}});
  ASSERT_TRUE(setTimeFromNow(bbs.upload("OLD.ZIP"), -6 * 60));
  makeZip(bbs.upload("AHEAD.ZIP"), {{"FILE_ID.DIZ", "Stamped by a fast clock.\r\n"}});
  ASSERT_TRUE(setTimeFromNow(bbs.upload("AHEAD.ZIP"), 3600));
  Scratch work;
  makeZip(work / "HELD.ZIP",
          {{"FILE_ID.DIZ", "Arriving.\r\n"}, {"DATA.BIN", std::string(4000, 'd')}});
  const std::string heldBytes = contentOf(work / "HELD.ZIP");
  const std::string aheadBytes = contentOf(bbs.upload("AHEAD.ZIP"));
  const std::string oldSize = std::to_string(fs::file_size(bbs.upload("OLD.ZIP")));

  // The writer is this process: the first bytes now, the rest after the run.
  const int held = open(bbs.upload("HELD.ZIP").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(held, 0);
  const std::size_t prefix = 133;
  ASSERT_EQ(write(held, heldBytes.data(), prefix), static_cast<ssize_t>(prefix));

  const std::vector<std::string> argv =
      asBoardUser({binary("kelpra"), (bbs / "kelpra.cfg").string()});
  // The board user's own room, beside the board.
  std::map<std::string, std::string> environment = bbs.environment();
  fs::create_directories(bbs / "tmp");
  ASSERT_EQ(chown((bbs / "tmp").c_str(), boardUser, boardUser), 0);
  environment["TMPDIR"] = (bbs / "tmp").string();
  const CapturedResult first = runCapturingError(argv, bbs / "incoming", environment);
  EXPECT_EQ(first.status, 0) << first.error;
  const std::string waits =
      " bytes: passed over, may still be being written: its writers cannot be seen, and its last "
      "write is under 5 minutes old";
  const std::vector<std::string> expected = {
      "kelpra: run with the configuration " + (bbs / "kelpra.cfg").string(),
      "kelpra: AHEAD.ZIP, " + std::to_string(aheadBytes.size()) + waits,
      "kelpra: HELD.ZIP, " + std::to_string(prefix) + waits,
      "kelpra: OLD.ZIP, " + oldSize + " bytes: to the upload directory with an entry of 1 line",
      "kelpra: 1 file moved, 1 file processed",
  };
  EXPECT_EQ(recordLines(first.error), expected) << first.error;
  EXPECT_EQ(namesIn(bbs / "incoming"), (std::set<std::string>{"AHEAD.ZIP", "HELD.ZIP"}));
  EXPECT_EQ(contentOf(bbs.upload("HELD.ZIP")), heldBytes.substr(0, prefix));
  EXPECT_EQ(contentOf(bbs.upload("AHEAD.ZIP")), aheadBytes);
  const std::string list = contentOf(bbs / "FILES.BBS");
  EXPECT_NE(list.find("OLD.ZIP"), std::string::npos) << list;
  EXPECT_EQ(list.find("HELD.ZIP"), std::string::npos) << list;
  // The check says so, and how a run is given leases.
  const Result check =
      run(asBoardUser({binary("kelpra"), "--check", (bbs / "kelpra.cfg").string()}),
          bbs / "incoming", environment);
  EXPECT_NE(check.output.find(
                "\n  warning: a run cannot tell whether an upload is still being written, so it "
                "waits until its last write is 5 minutes old: grant kelpra CAP_LEASE: the shipped "
                "kelpra@.service does it (AmbientCapabilities=CAP_LEASE); under cron, setcap "
                "cap_lease+ep /usr/bin/kelpra (or run kelpra as the FTP server's user)\n"),
            std::string::npos)
      << check.output;

  // Finished, and left alone long enough: the next run takes all of it.
  ASSERT_EQ(write(held, heldBytes.data() + prefix, heldBytes.size() - prefix),
            static_cast<ssize_t>(heldBytes.size() - prefix));
  close(held);
  ASSERT_TRUE(setTimeFromNow(bbs.upload("HELD.ZIP"), -6 * 60));
  const CapturedResult second = runCapturingError(argv, bbs / "incoming", environment);
  EXPECT_EQ(second.status, 0) << second.error;
  EXPECT_EQ(contentOf(bbs / "files" / "HELD.ZIP"), heldBytes);
  EXPECT_EQ(namesIn(bbs / "incoming"), (std::set<std::string>{"AHEAD.ZIP"}));
}

}  // namespace
