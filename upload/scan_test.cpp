/*
 * Tests the scan from its date texts and sort order up to whole directories. The first tests call
 * the helpers directly with made-up records, and the others put files on disk and compare the
 * table that scanArchives fills. Entries are compared as one line of text each, so padding, size
 * and date are checked together. The last test also measures time.
 */
#include "upload/scan.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "dos/text.h"
#include "names/entry_lookup.h"
#include "testing/scratch_tree.h"
#include "upload/listing_record.h"

namespace upload {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// The year since 1980 sits from bit 9 up, the month in bits 5 to 8 and the day in bits 0 to 4: 5
// March 1993 is 13 * 512 + 3 * 32 + 5 = 6757.
constexpr uint16_t packed(int year, int month, int day) {
  return static_cast<uint16_t>(((year - 1980) << 9) | (month << 5) | day);
}

// One entry as "name|size|date", the name with its padding.
std::string shown(const ArchiveEntry& entry) {
  return entry.name + "|" + std::to_string(entry.size) + "|" + entry.date;
}

std::vector<std::string> shown(const ArchiveTable& table) {
  std::vector<std::string> lines;
  for (const ArchiveEntry& entry : table) lines.push_back(shown(entry));
  return lines;
}

TEST(ListingDate, ListingTextBlanksTheMonthAndTheEntryTextZeroesIt) {
  struct Case {
    uint16_t date;
    const char* listing;
    const char* entry;
  };
  // Date 0 has month 0 and day 0 and is still written out as it stands. 2107 is the last year that
  // seven bits can hold, and it shows as 07.
  const Case cases[] = {
      {packed(1993, 3, 5), " 3-05-93", "03-05-93"},  {packed(2004, 12, 25), "12-25-04", "12-25-04"},
      {packed(2000, 1, 1), " 1-01-00", "01-01-00"},  {0, " 0-00-80", "00-00-80"},
      {packed(1980, 10, 9), "10-09-80", "10-09-80"}, {packed(2107, 12, 31), "12-31-07", "12-31-07"},
      {packed(2079, 9, 30), " 9-30-79", "09-30-79"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(listingDateText(c.date), c.listing);
    EXPECT_EQ(archiveDateText(c.listing), c.entry) << c.listing;
  }
  // A blank before the day is turned into a zero as well, though the listing texts above only have
  // one before the month.
  EXPECT_EQ(archiveDateText(" 3- 5-93"), "03-05-93");
}

TEST(ListingSort, ByBlankPaddedNamePartAsUnsignedBytes) {
  std::vector<ListingRecord> records;
  // As a signed char, \x80 would be negative and sort first instead of last. "A" comes before "A1"
  // because its padding blank is lower than the digit.
  for (const char* name : {"\x80", "B", "AB", "A1", "A", "~"}) {
    records.push_back({dos::padRight(name, 8), "ZIP", 0, " 1-01-00"});
  }
  sortByNamePart(records);
  std::vector<std::string> order;
  for (const ListingRecord& record : records)
    order.push_back(dos::trimTrailingBlanks(record.namePart));
  EXPECT_THAT(order, ElementsAre("A", "A1", "AB", "B", "~", "\x80"));
}

class ScanArchives : public testing::ScratchTree {};

TEST_F(ScanArchives, EntriesSortedWithNameSizeAndDate) {
  put("A.ZIP", "a");
  put("AB.ZIP", "ab");
  // 70000 does not fit in 16 bits, so a size cut to that width would show.
  put("A1.ZIP", std::string(70000, 'x'));
  put("B.ZIP", "");
  put("ABCDEFGH.ZIP", "12345");
  setLastWrite("A.ZIP", localNoon(1993, 3, 5));
  setLastWrite("AB.ZIP", localNoon(2004, 12, 25));
  setLastWrite("A1.ZIP", localNoon(2000, 1, 1));
  // 1975 lies before 1980, the first year a packed date can hold, and the entry is expected to
  // show the zero date, 00-00-80.
  setLastWrite("B.ZIP", localNoon(1975, 6, 1));
  setLastWrite("ABCDEFGH.ZIP", localNoon(2010, 11, 3));

  ArchiveTable table;
  ASSERT_EQ(scanArchives(lookup, Settings{}, "*.zip", table), 5);
  EXPECT_THAT(shown(table), ElementsAre("A.ZIP       |1|03-05-93",  //
                                        "A1.ZIP      |70000|01-01-00",
                                        "AB.ZIP      |2|12-25-04",  //
                                        "ABCDEFGH.ZIP|5|11-03-10",  //
                                        "B.ZIP       |0|00-00-80"));
}

TEST_F(ScanArchives, TakesRegularFilesOnlyAndReportsThemInUpperCaseOrByTheirAliases) {
  put("lower.zip", "l");
  put("ReadOnly.Zip", "r");
  makeReadOnly("ReadOnly.Zip");
  put("NOTE.TXT", "not an archive");
  std::filesystem::create_directory("DIR.ZIP");
  std::filesystem::create_symlink("lower.zip", "LINK.ZIP");
  ASSERT_EQ(mkfifo("PIPE.ZIP", 0644), 0);
  put("TOOLONGNAME.ZIP", "x");
  put("TWO.DOTS.ZIP", "x");
  put("A B.ZIP", "x");
  put("WIDE.ZIPX", "x");

  ArchiveTable table;
  // The five are the two names DOS can hold and the three that need an alias. The directory, link
  // and pipe match the pattern but are not regular files, and WIDE.ZIPX is left out although its
  // extension begins with ZIP.
  ASSERT_EQ(scanArchives(lookup, Settings{}, "*.zip", table), 5);
  EXPECT_THAT(shown(table),
              ElementsAre("AB~1.ZIP    |1|" + table[0].date, "LOWER.ZIP   |1|" + table[1].date,
                          "READONLY.ZIP|1|" + table[2].date, "TOOLON~1.ZIP|1|" + table[3].date,
                          "TWODOT~1.ZIP|1|" + table[4].date));
  EXPECT_EQ(table[0].hostName, "A B.ZIP");
  EXPECT_EQ(table[1].hostName, "") << "a name DOS can hold is no alias";
  EXPECT_EQ(table[3].hostName, "TOOLONGNAME.ZIP");
}

TEST_F(ScanArchives, NoArchiveGivesZeroAndAnEmptyTable) {
  put("README.TXT", "x");
  std::filesystem::create_directory("EMPTY.ZIP");
  // The table starts with three entries, so the test fails if the scan returns 0 without clearing
  // it.
  ArchiveTable table(3);
  EXPECT_EQ(scanArchives(lookup, Settings{}, "*.zip", table), 0);
  EXPECT_THAT(table, IsEmpty());
}

// Size and the upload count come from the environment so that a benchmark
// can take a bigger directory through the same path.
long fromEnvironment(const char* name, long fallback) {
  const char* text = std::getenv(name);
  return text ? std::atol(text) : fallback;
}

TEST_F(ScanArchives, ManyUploadsWellUnderASecond) {
  const long uploads = fromEnvironment("KELPRA_BENCH_UPLOADS", 10000);
  for (long i = 0; i < uploads; ++i) {
    char name[32];
    // Names such as U0000042.ZIP fill exactly eight characters and need no alias.
    std::snprintf(name, sizeof name, "U%07ld.ZIP", i);
    put(name, "");
  }
  ArchiveTable table;
  const auto start = std::chrono::steady_clock::now();
  const int16_t count = scanArchives(lookup, Settings{}, "*.zip", table);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  std::printf("scan of %ld uploads: %.1f ms\n", uploads, took.count() * 1000);

  // This can hold only up to 32767 uploads, where the search stops listing, so a larger number
  // from the environment fails here.
  EXPECT_EQ(count, uploads);
  ASSERT_EQ(table.size(), static_cast<std::size_t>(uploads));
  EXPECT_EQ(table.front().name, "U0000000.ZIP");
#ifndef KELPRA_TIME_ALLOWANCE
#define KELPRA_TIME_ALLOWANCE 1
#endif
  // The limit is one second unless the build defines a larger allowance.
  EXPECT_LT(took.count(), 1.0 * KELPRA_TIME_ALLOWANCE);
}

}  // namespace
}  // namespace upload
