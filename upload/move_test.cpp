/*
 * Runs archive moves and pattern copies on real files in a scratch directory and checks what is
 * left on both sides. Most move tests go through moveEnds, which turns the thrown error into a
 * value, so one comparison covers success and each error code. The archive is stored as arch.zip
 * but asked for as ARCH.ZIP, so the lookup by DOS name is exercised too. Its old, fixed time shows
 * whether a file is the original, a faithful copy or something rewritten.
 */
#include "upload/move.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "dos/file.h"
#include "dos/injection.h"
#include "dos/text.h"
#include "names/entry_lookup.h"
#include "testing/scratch_tree.h"
#include "types/error_code.h"

namespace upload {
namespace {

// The error a move ends the run with, or nullopt when it returned.
std::optional<ErrorCode> moveEnds(dos::EntryLookup& lookup, const Settings& settings,
                                  std::string_view name, MoveTarget target = MoveTarget::upload) {
  // Only FatalError becomes a value; another exception passes through and fails the test. The
  // returned outcome is dropped, so a test that needs it calls moveArchive itself.
  try {
    moveArchive(lookup, settings, name, target);
    return std::nullopt;
  } catch (const FatalError& error) {
    return error.code;
  }
}

Settings toDirectories(std::string uploadDir, std::string failedDir = "FAILED") {
  Settings settings;
  settings.uploadDir = std::move(uploadDir);
  settings.failedDir = std::move(failedDir);
  return settings;
}

class MoveArchive : public testing::ScratchTree {
 protected:
  void SetUp() override {
    ScratchTree::SetUp();
    std::filesystem::create_directory("OUT");
    std::filesystem::create_directory("FAILED");
  }

  // An upload as a user's client leaves it: lower-case host name, old date.
  void upload(const std::string& bytes = "PK archive bytes") {
    put("arch.zip", bytes);
    // The time has to be set after the bytes, because writing them gives the file the current
    // time.
    setLastWrite("arch.zip", when_);
  }

  void expectStillInPlace(const std::string& bytes = "PK archive bytes") {
    EXPECT_EQ(contentOf("arch.zip"), bytes);
    EXPECT_EQ(lastWriteOf("arch.zip").tv_sec, when_.tv_sec);
  }

  const timespec when_ = localNoon(1993, 3, 5, 250000000);
};

TEST_F(MoveArchive, EveryFormOfTheDirectoryGetsTheArchiveWithItsTime) {
  for (const std::string& dir : {dosRoot() + "\\OUT", dosRoot() + "\\OUT\\", std::string("OUT"),
                                 std::string("out\\"), std::string("C:OUT")}) {
    upload();
    // Without this, the copy from the round before would hold the same bytes, and the move would
    // only delete the archive instead of trying this form of the directory.
    std::filesystem::remove("OUT/ARCH.ZIP");
    EXPECT_EQ(moveEnds(lookup, toDirectories(dir), "ARCH.ZIP"), std::nullopt) << dir;
    EXPECT_FALSE(exists("arch.zip")) << dir;
    EXPECT_EQ(contentOf("OUT/ARCH.ZIP"), "PK archive bytes") << dir;
    const timespec copied = lastWriteOf("OUT/ARCH.ZIP");
    EXPECT_EQ(copied.tv_sec, when_.tv_sec);
    // The fixture's time has a quarter of a second in it, so this fails if the copy keeps whole
    // seconds only.
    EXPECT_EQ(copied.tv_nsec, when_.tv_nsec);
  }
}

// Both directories exist, so a mixed-up target would succeed and show as a file in OUT.
TEST_F(MoveArchive, FailedTargetUsesTheFailedDirectory) {
  upload();
  EXPECT_EQ(moveEnds(lookup, toDirectories("OUT", "FAILED"), "ARCH.ZIP", MoveTarget::failed),
            std::nullopt);
  EXPECT_EQ(contentOf("FAILED/ARCH.ZIP"), "PK archive bytes");
  EXPECT_FALSE(exists("OUT/ARCH.ZIP"));
}

// A file already in a destination under the archive's name, in any letter
// case, is never overwritten: the same bytes complete the move, other bytes
// keep the archive (the failed directory) or fail the copy (the upload
// directory).
TEST_F(MoveArchive, ANameInADestinationIsNeverOverwritten) {
  struct Case {
    const char* why;
    const char* there;  // host name in the destination
    std::string bytes;  // its bytes; "" for a directory
    MoveTarget target;
    std::optional<ErrorCode> ends;
    MoveOutcome outcome;
  };
  const Case cases[] = {
      {"upload directory, same bytes", "Arch.Zip", "PK archive bytes", MoveTarget::upload,
       std::nullopt, MoveOutcome::completed},
      {"upload directory, other bytes", "ARCH.ZIP", "published", MoveTarget::upload, 8,
       MoveOutcome::moved},
      {"failed directory, same bytes", "arch.zip", "PK archive bytes", MoveTarget::failed,
       std::nullopt, MoveOutcome::completed},
      {"failed directory, other bytes", "ARCH.ZIP", "an earlier failure", MoveTarget::failed,
       std::nullopt, MoveOutcome::leftWaiting},
      {"failed directory, a directory", "ARCH.ZIP", "", MoveTarget::failed, std::nullopt,
       MoveOutcome::leftWaiting},
  };
  for (const Case& c : cases) {
    // Each case starts with empty directories; the count of one entry at the end of the loop
    // relies on it.
    std::filesystem::remove_all("OUT");
    std::filesystem::remove_all("FAILED");
    std::filesystem::create_directory("OUT");
    std::filesystem::create_directory("FAILED");
    const std::string destination = c.target == MoveTarget::upload ? "OUT/" : "FAILED/";
    const std::string there = destination + c.there;
    if (c.bytes.empty()) {
      std::filesystem::create_directory(there);
    } else {
      put(there, c.bytes);
      // Where the bytes are the same, only this time, unlike the archive's 1993, can show that the
      // file was replaced.
      setLastWrite(there, localNoon(2001, 1, 2, 0));
    }
    upload();
    // This value survives when moveArchive throws, which is why the upload case with other bytes
    // expects moved together with error 8.
    MoveOutcome outcome = MoveOutcome::moved;
    std::optional<ErrorCode> ends;
    try {
      outcome = moveArchive(lookup, toDirectories("OUT", "FAILED"), "ARCH.ZIP", c.target);
    } catch (const FatalError& error) {
      ends = error.code;
    }
    EXPECT_EQ(ends, c.ends) << c.why;
    EXPECT_EQ(outcome, c.outcome) << c.why;
    // No case here ends in a successful copy, so the archive is gone only where the move was
    // completed by the delete alone.
    EXPECT_EQ(exists("arch.zip"), c.outcome != MoveOutcome::completed) << c.why;
    if (!c.bytes.empty()) {
      EXPECT_EQ(contentOf(there), c.bytes) << c.why;
      EXPECT_EQ(lastWriteOf(there).tv_sec, localNoon(2001, 1, 2, 0).tv_sec) << c.why;
    }
    // A host that tells letter cases apart could hold ARCH.ZIP beside Arch.Zip; one entry proves
    // that no second file was made.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(destination), {}), 1) << c.why;
  }
}

TEST_F(MoveArchive, NothingCopiedEndsTheRunAndKeepsTheArchive) {
  put("OUT/ARCH.ZIP", "read-only");
  makeReadOnly("OUT/ARCH.ZIP");
  // The directory exists, so in its case the length of the name is what makes the copy fail.
  const std::string longDir(52, 'D');  // 53 characters with its final "\"
  std::filesystem::create_directory(longDir);
  struct Case {
    const char* why;
    Settings settings;
    MoveTarget target;
    ErrorCode code;
  };
  const Case cases[] = {
      {"read-only destination", toDirectories("OUT"), MoveTarget::upload, 8},
      {"missing upload directory", toDirectories("NOWHERE"), MoveTarget::upload, 8},
      {"missing failed directory", toDirectories("OUT", "NOWHERE"), MoveTarget::failed, 9},
      {"53-character directory", toDirectories(longDir), MoveTarget::upload, 8},
  };
  for (const Case& c : cases) {
    upload();
    EXPECT_EQ(moveEnds(lookup, c.settings, "ARCH.ZIP", c.target), c.code) << c.why;
    expectStillInPlace();
  }
  EXPECT_EQ(contentOf("OUT/ARCH.ZIP"), "read-only");
  EXPECT_FALSE(exists("NOWHERE"));
  EXPECT_FALSE(exists(longDir + "/ARCH.ZIP"));
}

// With no archive the search lists nothing, copyMatchingFiles returns 0, and the plan's code is
// raised: 8 for the upload target, 9 for the failed one.
TEST_F(MoveArchive, VanishedArchiveEndsTheRunWithTheTargetsCode) {
  EXPECT_EQ(moveEnds(lookup, toDirectories("OUT"), "ARCH.ZIP", MoveTarget::upload), 8);
  EXPECT_EQ(moveEnds(lookup, toDirectories("OUT"), "ARCH.ZIP", MoveTarget::failed), 9);
}

TEST_F(MoveArchive, ReadOnlyArchiveIsCopiedAndSilentlyLeftInPlace) {
  upload();
  makeReadOnly("arch.zip");
  EXPECT_EQ(moveEnds(lookup, toDirectories("OUT"), "ARCH.ZIP"), std::nullopt);
  EXPECT_EQ(contentOf("OUT/ARCH.ZIP"), "PK archive bytes");
  // The owner's write bit is set on the copy, so the archive's read-only state is not carried
  // over.
  EXPECT_NE(modeOf("OUT/ARCH.ZIP") & 0200, 0u);
  expectStillInPlace();
}

// Each of these directories leads back to the archive's own directory. The file found there has
// the same bytes because it is the archive, and treating that as a completed move would delete the
// only copy.
TEST_F(MoveArchive, DestinationThatIsTheArchiveItselfIsAFailedCopy) {
  std::filesystem::create_directory_symlink(".", "HERE");
  const std::string parentForm = "..\\" + root_.filename().string();
  for (const std::string& dir :
       {std::string(""), std::string("."), std::string(".\\"), std::string("C:"),
        std::string("C:."), dosRoot(), dos::upperCase(dosRoot()), dosRoot() + "\\", parentForm,
        std::string("HERE")}) {
    upload();
    EXPECT_EQ(moveEnds(lookup, toDirectories(dir), "ARCH.ZIP"), errors::uploadCopyFailed) << dir;
    expectStillInPlace();
  }
  upload();
  // A hard link is the same file under a second name. The failed target must end with its own
  // error here, not with completed or leftWaiting.
  ASSERT_EQ(link("arch.zip", "OUT/ARCH.ZIP"), 0);
  EXPECT_EQ(moveEnds(lookup, toDirectories("OUT", "OUT"), "ARCH.ZIP", MoveTarget::failed),
            errors::failedCopyFailed);
  expectStillInPlace();
}

TEST_F(MoveArchive, ShortMemoryShrinksTheBufferAndTooLittleFailsTheCopy) {
  // The archive is larger than the free memory in every case below, so the copy that succeeds
  // cannot hold it whole.
  const std::string bytes(5000, 'z');
  struct Case {
    long freeMemory;
    std::optional<ErrorCode> ends;
  };
  // The boundary lies between 1124 bytes, which still allow a copy, and 1123, which do not; zero
  // and negative amounts must fail in the same way.
  const Case cases[] = {{1124, std::nullopt}, {1123, 8}, {100, 8}, {0, 8}, {-4096, 8}};
  for (const Case& c : cases) {
    upload(bytes);
    std::filesystem::remove("OUT/ARCH.ZIP");
    dos::setFreeWorkingMemory(c.freeMemory);
    EXPECT_EQ(moveEnds(lookup, toDirectories("OUT"), "ARCH.ZIP"), c.ends) << c.freeMemory;
    if (c.ends) {
      expectStillInPlace(bytes);
      EXPECT_FALSE(exists("OUT/ARCH.ZIP"));
    } else {
      EXPECT_EQ(contentOf("OUT/ARCH.ZIP"), bytes);
    }
  }
}

TEST_F(MoveArchive, FullDiskDeletesThePartialCopyAndEndsTheRun) {
  upload(std::string(20000, 'f'));
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A file-size limit in this child alone: writes past it come up short.
    signal(SIGXFSZ, SIG_IGN);
    // The first 10000 of the 20000 bytes fit, so the copy fails with a partial file to delete. An
    // unprivileged process cannot raise a lowered hard limit again, so this must stay in the
    // child.
    const rlimit limit{10000, 10000};
    setrlimit(RLIMIT_FSIZE, &limit);
    const std::optional<ErrorCode> code = moveEnds(lookup, toDirectories("OUT"), "ARCH.ZIP");
    // _exit skips the fixture's teardown and the exit handlers, which are the parent's to run. The
    // error code travels as the exit status, with 0 for a move that returned.
    _exit(code ? *code : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), errors::uploadCopyFailed);
  EXPECT_FALSE(exists("OUT/ARCH.ZIP"));
  expectStillInPlace(std::string(20000, 'f'));
}

TEST_F(MoveArchive, LargeArchiveArrivesWhole) {
  // The size comes from the environment so that a benchmark can take a
  // bigger archive through the same path.
  const char* mib = std::getenv("KELPRA_BENCH_MIB");
  // By default this is 4 * 1048576 + 1234 = 4195538 bytes. The odd remainder keeps the size from
  // being a whole number of kibibytes, so a copy in such blocks ends with a short one.
  const std::size_t size = (mib ? std::atol(mib) : 4) * 1048576 + 1234;
  std::string bytes(size, '\0');
  // A changing mark every 4093 bytes (0 at 0, 1 at 4093, 2 at 8186) falls at shifting places
  // within power-of-two blocks, so lost or swapped blocks show up.
  for (std::size_t i = 0; i < size; i += 4093) bytes[i] = static_cast<char>(i / 4093);
  upload(bytes);

  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(moveEnds(lookup, toDirectories("OUT"), "ARCH.ZIP"), std::nullopt);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  std::printf("move of %zu bytes: %.1f ms, %.0f MB/s\n", size, took.count() * 1000,
              size / 1e6 / took.count());
  // Comparing inside EXPECT_TRUE keeps a failure from printing megabytes of content.
  EXPECT_TRUE(contentOf("OUT/ARCH.ZIP") == bytes);
  EXPECT_FALSE(exists("arch.zip"));
}

class CopyMatchingFiles : public testing::ScratchTree {};

TEST_F(CopyMatchingFiles, StopsAtTheFirstFailureAndCountsTheCopiesBefore) {
  std::filesystem::create_directory("OUT");
  for (const char* name : {"A.ZIP", "B.ZIP", "C.ZIP"}) put(name, name);
  put("OUT/B.ZIP", "kept");
  makeReadOnly("OUT/B.ZIP");
  // The 1 stands for A.ZIP alone. It depends on the search listing A before B before C, since
  // C.ZIP must not have been tried when B.ZIP is refused.
  EXPECT_EQ(copyMatchingFiles(lookup, "*.ZIP", "OUT"), 1);
  EXPECT_EQ(contentOf("OUT/A.ZIP"), "A.ZIP");
  EXPECT_EQ(contentOf("OUT/B.ZIP"), "kept");
  EXPECT_FALSE(exists("OUT/C.ZIP"));
}

TEST_F(CopyMatchingFiles, SourceDirectoryPartAndDriveOnlyDestination) {
  std::filesystem::create_directory("IN");
  put("IN/one.zip", "1");
  put("IN/two.zip", "2");
  // The directory part of the pattern is put before each name found, and a bare drive as
  // destination means the current directory. Nothing is deleted, so the sources stay in IN.
  EXPECT_EQ(copyMatchingFiles(lookup, "C:IN\\*.ZIP", "D:"), 2);
  EXPECT_EQ(contentOf("ONE.ZIP"), "1");
  EXPECT_EQ(contentOf("TWO.ZIP"), "2");
  EXPECT_TRUE(exists("IN/one.zip"));
}

TEST_F(CopyMatchingFiles, UnusableSearchNameCopiesNothing) {
  put("A.ZIP", "a");
  EXPECT_EQ(copyMatchingFiles(lookup, "", "OUT"), 0);
  // Seventy-seven dots and \A.ZIP make a name of 83 characters.
  EXPECT_EQ(copyMatchingFiles(lookup, std::string(77, '.') + "\\A.ZIP", "OUT"), 0);
  EXPECT_EQ(copyMatchingFiles(lookup, "NODIR\\*.ZIP", "OUT"), 0);
}

}  // namespace
}  // namespace upload
