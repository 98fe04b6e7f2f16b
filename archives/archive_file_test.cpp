/*
 * Checks ArchiveFile against real files on the host: the status, count and position of reads,
 * read-ahead across its 64 KiB buffer, fresh content at each open, and failed opens. The fixture
 * makes a temporary tree the current directory, so a test writes a file there and opens it by bare
 * name through DosFiles. The last test checks systemName alone, with no file.
 */
#include "archives/archive_file.h"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <string>

#include "names/entry_lookup.h"
#include "testing/host_temp_tree.h"

namespace archives {
namespace {

class ArchiveFileTest : public ::testing::Test {
 protected:
  dos::EntryLookup lookup;
  void SetUp() override {
    saved_ = std::filesystem::current_path();
    std::filesystem::current_path(tree_.host());
  }
  void TearDown() override { std::filesystem::current_path(saved_); }

  dos::HostTempTree tree_;
  DosFiles files_{lookup};
  ArchiveFile file_;

 private:
  std::filesystem::path saved_;
};

TEST_F(ArchiveFileTest, ReadStatusesAndOneBasedPositions) {
  tree_.write("TEN.BIN", "0123456789");
  ASSERT_EQ(file_.open(files_, "TEN.BIN"), 0);
  std::array<uint8_t, 6> buffer;
  std::size_t count = 99;

  buffer.fill('x');
  EXPECT_EQ(file_.readBytes(buffer.data(), 4, count), 0);
  EXPECT_EQ(count, 4u);
  EXPECT_EQ(std::string(buffer.begin(), buffer.end()), "0123xx");
  EXPECT_EQ(file_.currentPosition(), 5u);

  // Position 8 is offset 7, which leaves 3 of the 10 bytes: the read is short, the last three
  // bytes of the buffer keep their x, and the position moves by 3 to 11.
  file_.seekTo(8);
  buffer.fill('x');
  EXPECT_EQ(file_.readBytes(buffer.data(), 6, count), -1);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(std::string(buffer.begin(), buffer.end()), "789xxx");
  EXPECT_EQ(file_.currentPosition(), 11u);

  EXPECT_EQ(file_.readBytes(buffer.data(), 0, count), 0);
  EXPECT_EQ(count, 0u);

  // 11 is the first position past the end, 0 becomes offset -1, and the two large ones would turn
  // negative in a signed 32-bit offset.
  for (const uint32_t beyond : {11u, 0x80000001u, 0xFFFFFFFFu, 0u}) {
    file_.seekTo(beyond);
    EXPECT_EQ(file_.readBytes(buffer.data(), 1, count), -1) << beyond;
    EXPECT_EQ(count, 0u);
  }
}

TEST_F(ArchiveFileTest, ReadAheadServesEveryPositionAcrossBufferBounds) {
  std::string bytes(3 * ArchiveFile::readAheadSize + 77, '\0');
  // Bytes 64 KiB apart differ: i * 7 repeats there, but i / 251 has grown by 261 or 262, so data
  // from the wrong buffer fill shows.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
  tree_.write("BIG.BIN", bytes);
  ASSERT_EQ(file_.open(files_, "BIG.BIN"), 0);
  const uint32_t edge = ArchiveFile::readAheadSize;
  // Forward, across a boundary, backward, and the short end.
  for (const uint32_t position : {1u, 200u, edge - 60, edge + 1, 3u, 2 * edge + 5, edge - 1,
                                  static_cast<uint32_t>(bytes.size()) - 40}) {
    std::array<uint8_t, 128> buffer{};
    std::size_t count = 0;
    file_.seekTo(position);
    const int status = file_.readBytes(buffer.data(), buffer.size(), count);
    // Only the last position is short: size - 40 is offset size - 41, so 41 bytes remain.
    const std::size_t expected = std::min<std::size_t>(128, bytes.size() - (position - 1));
    EXPECT_EQ(status, expected == 128 ? 0 : -1) << position;
    ASSERT_EQ(count, expected) << position;
    EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + count),
              bytes.substr(position - 1, count))
        << position;
  }
}

TEST_F(ArchiveFileTest, EachOpenSeesTheFileAsItIsNow) {
  std::array<uint8_t, 4> buffer{};
  std::size_t count = 0;
  tree_.write("A.BIN", "old!");
  ASSERT_EQ(file_.open(files_, "A.BIN"), 0);
  ASSERT_EQ(file_.readBytes(buffer.data(), 4, count), 0);
  file_.close();
  tree_.write("A.BIN", "new!");
  ASSERT_EQ(file_.open(files_, "A.BIN"), 0);
  ASSERT_EQ(file_.readBytes(buffer.data(), 4, count), 0);
  EXPECT_EQ(std::string(buffer.begin(), buffer.end()), "new!");
}

TEST_F(ArchiveFileTest, FailedOpenReportsTheSystemCodeAndOpensNothing) {
  EXPECT_EQ(file_.open(files_, "MISSING.ZIP"), 2);
  EXPECT_FALSE(file_.isOpen());
  EXPECT_FALSE(fileExists(files_, ""));
  EXPECT_FALSE(fileExists(files_, "MISSING.ZIP"));
}

TEST(SystemName, EndsAtNulAndIsCutTo79) {
  using namespace std::string_literals;
  // The s suffix keeps the NUL and what follows it in the string; from a plain literal the view
  // would already stop at the NUL.
  EXPECT_EQ(systemName("A.ZIP\0B.ARC"s), "A.ZIP");
  EXPECT_EQ(systemName(std::string(100, 'N')), std::string(79, 'N'));
  EXPECT_EQ(systemName(std::string(79, 'N')), std::string(79, 'N'));
}

}  // namespace
}  // namespace archives
