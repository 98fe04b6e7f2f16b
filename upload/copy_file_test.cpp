/*
 * Runs copyFile on real files and then checks both ends: the bytes, times and mode of a copy that
 * succeeded, and the names left behind by one that was refused or failed. copyFile is given DOS
 * path texts while the checks use host paths, so OUT\SRC.ZIP and OUT/SRC.ZIP are the same file.
 * The tests use relative names, so they depend on the current directory.
 */
#include "upload/copy_file.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>

#include "names/entry_lookup.h"
#include "testing/scratch_tree.h"

namespace upload {
namespace {

class CopyFile : public testing::ScratchTree {
 protected:
  const int16_t buffer_ = 4096;
};

std::string patterned(std::size_t size) {
  std::string bytes(size, '\0');
  // 7 * i alone repeats every 256 bytes, so a block landing 256 bytes off would look right. The
  // second term shifts each block: byte 0 is 0, byte 256 is 1792 + 1, which the cast cuts to 1.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + i / 256);
  return bytes;
}

TEST_F(CopyFile, EveryByteThroughTheSmallestUsableBufferWithTheExactTime) {
  std::filesystem::create_directory("OUT");
  const int16_t smallest = 65;
  // Nothing, one and two times 65, and 1000 = 15 * 65 + 25, which ends in a partial piece.
  for (std::size_t size : {0u, 1u, 65u, 130u, 1000u}) {
    const std::string bytes = patterned(size);
    // copyFile never replaces a name, so the previous size's copy must go first.
    std::filesystem::remove("OUT/SRC.ZIP");
    put("SRC.ZIP", bytes);
    const timespec when = localNoon(1993, 3, 5, 123456789);
    const timespec accessed = localNoon(1994, 7, 19, 987654321);
    // utimensat takes the last access first, then the last write. Both carry odd nanoseconds, so a
    // time rounded to seconds would show.
    const timespec times[2] = {accessed, when};
    ASSERT_EQ(utimensat(AT_FDCWD, "SRC.ZIP", times, 0), 0);

    ASSERT_TRUE(copyFile(lookup, "SRC.ZIP", "OUT\\SRC.ZIP", smallest)) << size;
    struct stat copy {};  // before anything reads the copy
    ASSERT_EQ(stat("OUT/SRC.ZIP", &copy), 0);
    EXPECT_EQ(copy.st_atim.tv_sec, accessed.tv_sec) << "the last access too, exactly";
    EXPECT_EQ(copy.st_atim.tv_nsec, accessed.tv_nsec);
    EXPECT_EQ(contentOf("OUT/SRC.ZIP"), bytes) << size;
    const timespec copied = lastWriteOf("OUT/SRC.ZIP");
    EXPECT_EQ(copied.tv_sec, when.tv_sec);
    EXPECT_EQ(copied.tv_nsec, when.tv_nsec);
    EXPECT_EQ(contentOf("SRC.ZIP"), bytes);
  }
}

TEST_F(CopyFile, ReadOnlySourceGivesAnOrdinaryCopy) {
  put("SRC.ZIP", "data");
  makeReadOnly("SRC.ZIP");
  ASSERT_TRUE(copyFile(lookup, "SRC.ZIP", "C:COPY.ZIP", buffer_));
  // 0200 is the owner's write bit, which the source lacks.
  EXPECT_NE(modeOf("COPY.ZIP") & 0200, 0u);
}

TEST_F(CopyFile, BufferOf64BytesOrLessFailsBeforeAnyFileIsTouched) {
  put("SRC.ZIP", "data");
  // The limit itself is refused: the check is <=, so 65 is the first size that passes.
  const int16_t tooSmall = 64;
  EXPECT_FALSE(copyFile(lookup, "SRC.ZIP", "COPY.ZIP", tooSmall));
  EXPECT_FALSE(copyFile(lookup, "SRC.ZIP", "COPY.ZIP", 0));
  EXPECT_FALSE(exists("COPY.ZIP"));
}

TEST_F(CopyFile, DirectoryPartOver52CharactersFailsOnEitherSide) {
  // The closing backslash counts: 51 + 1 = 52 is still allowed, 52 + 1 = 53 is not. Both
  // directories exist, so only the length can refuse the copy.
  const std::string dir51(51, 'D'), dir52(52, 'D');
  std::filesystem::create_directory(dir51);
  std::filesystem::create_directory(dir52);
  put("SRC.ZIP", "data");
  put(dir52 + "/FAR.ZIP", "far");

  EXPECT_FALSE(copyFile(lookup, "SRC.ZIP", dir52 + "\\SRC.ZIP", buffer_));
  EXPECT_FALSE(exists(dir52 + "/SRC.ZIP"));
  EXPECT_FALSE(copyFile(lookup, dir52 + "\\FAR.ZIP", "FAR.ZIP", buffer_));
  EXPECT_FALSE(exists("FAR.ZIP"));
  EXPECT_TRUE(copyFile(lookup, "SRC.ZIP", dir51 + "\\SRC.ZIP", buffer_));
}

TEST_F(CopyFile, RefusedOpenOrCreateFailsAndLeavesWhatWasThere) {
  put("SRC.ZIP", "new");
  put("LOCKED.ZIP", "old");
  makeReadOnly("LOCKED.ZIP");

  EXPECT_FALSE(copyFile(lookup, "GONE.ZIP", "COPY.ZIP", buffer_));
  EXPECT_FALSE(exists("COPY.ZIP"));
  EXPECT_FALSE(copyFile(lookup, "SRC.ZIP", "LOCKED.ZIP", buffer_));
  EXPECT_EQ(contentOf("LOCKED.ZIP"), "old");
  EXPECT_FALSE(copyFile(lookup, "SRC.ZIP", "NODIR\\SRC.ZIP", buffer_));
  EXPECT_FALSE(exists("NODIR"));
  EXPECT_EQ(contentOf("SRC.ZIP"), "new");
}

// A copy that fails part way never leaves a partial file, under its name or
// any other.
TEST_F(CopyFile, ReadFailureLeavesNoPartialDestination) {
  // Reading a process's memory at offset 0 fails with an I/O error: a
  // device error in the middle of a copy.
  std::filesystem::create_directory("OUT");
  EXPECT_FALSE(copyFile(lookup, "C:\\proc\\self\\mem", "OUT\\MEM.BIN", buffer_));
  EXPECT_TRUE(std::filesystem::is_empty("OUT"));
}

// An existing name is never replaced, whatever it holds.
TEST_F(CopyFile, AnExistingNameIsNeverReplaced) {
  put("SRC.ZIP", "new");
  std::filesystem::create_directory("OUT");
  // Lower case on the host, yet the same DOS name as the destination below.
  put("OUT/src.zip", "published");
  EXPECT_FALSE(copyFile(lookup, "SRC.ZIP", "OUT\\SRC.ZIP", buffer_));
  EXPECT_EQ(contentOf("OUT/src.zip"), "published");
  std::filesystem::create_directory("OUT/B.ZIP");
  EXPECT_FALSE(copyFile(lookup, "SRC.ZIP", "OUT\\B.ZIP", buffer_));
  // Just src.zip and the directory B.ZIP: a temporary file left behind would make it three.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator("OUT"), {}), 2);
}

TEST_F(CopyFile, SourceThatChangesDuringTheCopyFailsItAndLeavesNoCopy) {
  // 32 MiB, to keep the copy busy long enough for the writer to append during it.
  put("SRC.ZIP", patterned(32 << 20));
  std::atomic<bool> copying = true;
  // Another writer that appends without keeping the file open.
  std::thread writer([&] {
    while (copying) {
      std::ofstream("SRC.ZIP", std::ios::binary | std::ios::app) << 'x';
    }
  });
  const bool copied = copyFile(lookup, "SRC.ZIP", "COPY.ZIP", buffer_);
  // Must come before the join, or the writer's loop would never end.
  copying = false;
  writer.join();
  EXPECT_FALSE(copied);
  EXPECT_FALSE(exists("COPY.ZIP"));
  // Shows that the writer did append.
  EXPECT_GT(contentOf("SRC.ZIP").size(), 32u << 20);
}

TEST_F(CopyFile, LargeFileArrivesWholeWhateverTheBufferRuleGives) {
  const std::string bytes = patterned((3 << 20) + 17);
  put("SRC.ZIP", bytes);
  const int16_t smallest = 65;
  ASSERT_TRUE(copyFile(lookup, "SRC.ZIP", "COPY.ZIP", smallest));
  // Compared inside EXPECT_TRUE, so a mismatch does not print megabytes.
  EXPECT_TRUE(contentOf("COPY.ZIP") == bytes);
}

}  // namespace
}  // namespace upload
