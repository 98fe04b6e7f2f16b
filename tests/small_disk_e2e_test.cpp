// Runs on small file systems of the test's own (tmpfs, mounted as root):
// a board that is unmounted the moment a run returns, and a private room
// with no space left.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "testing/e2e_support.h"
#include "testing/tmpfs_mount.h"

namespace {

using namespace e2e;

// An event script unmounts the board right after each run: nothing of the
// run, nor any process it left, still holds a directory of it.
TEST(SmallDisk, TheBoardUnmountsTheMomentEachRunReturns) {
  Bbs original;
  makeZip(original.upload("ALPHA.ZIP"), {{"FILE_ID.DIZ", "Alpha\r\n"}});
  makeZip(original.upload("BETA.ZIP"), {{"README.TXT", "no description\r\n"}});
  Scratch mounts;
  const fs::path board = mounts / "board";
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE("run " + std::to_string(round));
    TmpfsMount mount(board, "size=16m,mode=0755");
    if (!mount.mounted()) GTEST_SKIP() << mount.refusal();
    fs::copy(original.root(), board, fs::copy_options::recursive);
    const CapturedResult result = runCapturingError({binary("kelpra"), "..\\KELPRA.CFG"},
                                                    board / "incoming", original.environment());
    const int refusal = mount.unmount();
    EXPECT_EQ(refusal, 0) << std::strerror(refusal);
    EXPECT_NE(result.error.find("1 file moved, 2 files processed"), std::string::npos)
        << result.error;
  }
}

// Fills the file system at `directory` to its last byte.
void fill(const fs::path& directory) {
  std::ofstream filler(directory / "filler", std::ios::binary);
  const std::string block(4096, 'f');
  while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) && filler.flush()) {
  }
}

// An upload whose FILE_ID.DIZ member is damaged: PKUNZIP fails on its own.
void damageDescription(const fs::path& archive) {
  std::string bytes = contentOf(archive);
  const auto at = [&](std::size_t offset) {
    return static_cast<std::size_t>(static_cast<unsigned char>(bytes[offset]) |
                                    static_cast<unsigned char>(bytes[offset + 1]) << 8);
  };
  // The first member's data follows its local header, name and extra field.
  bytes[30 + at(26) + at(28)] ^= 0x55;
  put(archive, bytes);
}

// A full private room is the host's problem, not the upload's: the upload
// stays whole in incoming, the record says why, and a later run with room
// handles it. An upload PKUNZIP fails on for its own reasons still goes to
// the failed directory.
TEST(SmallDisk, AFullRoomLeavesTheUploadWholeInIncoming) {
  Bbs bbs;
  makeZip(bbs.upload("GOOD.ZIP"), {{"FILE_ID.DIZ", "Good\r\n"}});
  setTime(bbs.upload("GOOD.ZIP"), 1993, 3, 5);
  const std::string good = contentOf(bbs.upload("GOOD.ZIP"));
  const std::string list = contentOf(bbs / "FILES.BBS");
  Scratch mounts;
  const fs::path room = mounts / "room";
  TmpfsMount mount(room, "size=256k,mode=1777");
  if (!mount.mounted()) GTEST_SKIP() << mount.refusal();
  fill(room);
  auto environment = bbs.environment();
  environment["TMPDIR"] = room.string();

  // The check foretells it, and counts the upload as left waiting.
  const CapturedResult check = runCapturingError({binary("kelpra"), "--check", "..\\KELPRA.CFG"},
                                                 bbs / "incoming", environment);
  EXPECT_EQ(check.status, 1) << check.output;
  EXPECT_NE(check.output.find(", 1 upload left waiting in the current directory"),
            std::string::npos)
      << check.output;

  const CapturedResult full =
      runCapturingError({binary("kelpra"), "..\\KELPRA.CFG"}, bbs / "incoming", environment);
  EXPECT_EQ(full.status, 0);
  EXPECT_NE(full.error.find("kelpra: GOOD.ZIP, " + std::to_string(good.size()) +
                            " bytes: stays in the current directory for a later run: PKUNZIP "
                            "ended with status 1, and the private room under " +
                            room.string() + " is full\n"),
            std::string::npos)
      << full.error;
  EXPECT_EQ(contentOf(bbs.upload("GOOD.ZIP")), good) << "whole, where it was";
  EXPECT_TRUE(namesIn(bbs / "failed").empty());
  EXPECT_TRUE(namesIn(bbs / "files").empty());
  EXPECT_EQ(contentOf(bbs / "FILES.BBS"), list);

  fs::remove(room / "filler");
  makeZip(bbs.upload("BAD.ZIP"), {{"FILE_ID.DIZ", "Damaged on the way\r\n"}});
  damageDescription(bbs.upload("BAD.ZIP"));
  const CapturedResult roomy =
      runCapturingError({binary("kelpra"), "..\\KELPRA.CFG"}, bbs / "incoming", environment);
  EXPECT_NE(
      roomy.error.find("BAD.ZIP, " + std::to_string(fs::file_size(bbs / "failed" / "BAD.ZIP")) +
                       " bytes: to the failed directory, FILE_ID.DIZ member not extracted: "
                       "PKUNZIP ended with status 1\n"),
      std::string::npos)
      << roomy.error;
  EXPECT_EQ(contentOf(bbs / "files" / "GOOD.ZIP"), good);
  EXPECT_EQ(contentOf(bbs / "FILES.BBS"),
            list.substr(0, list.size() - 1) +
                entry("GOOD.ZIP", static_cast<long>(good.size()), "03-05-93", {"Good"}));
  EXPECT_TRUE(namesIn(bbs / "incoming").empty());
}

}  // namespace
