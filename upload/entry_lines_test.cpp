/*
 * Checks the entry layout byte for byte, mostly on the text that would be appended to the list.
 * The helpers build settings from four columns and run the line builder and the trimming together,
 * so expected strings carry no trailing blanks. Cases cover overlapping fields, columns outside
 * the line, the mark and cut descriptions.
 */
#include "upload/entry_lines.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace upload {
namespace {

using namespace std::string_literals;

// The bytes appended to the file list for these lines.
std::string entryText(const std::vector<std::string>& entryLines) {
  std::string text;
  for (const std::string& line : entryLines) text += entryLineText(line);
  return text;
}

std::string blanks(std::size_t count) { return std::string(count, ' '); }

Settings columns(int16_t size, int16_t date, int16_t mark, int16_t description) {
  Settings settings;
  settings.sizeColumn = size;
  settings.dateColumn = date;
  settings.markColumn = mark;
  settings.descriptionColumn = description;
  return settings;
}

std::string entryFor(const Settings& settings, std::string_view name, uint32_t size,
                     const DescriptionLines& lines) {
  // The fixed date keeps the expected bytes independent of the clock.
  return entryText(buildEntryLines(settings, name, size, "05-03-93", lines));
}

TEST(EntryLines, FooExampleByteForByte) {
  const DescriptionLines description{"Foo file utility", "  by nobody"};
  // The size field fills columns 14 to 21 with two leading blanks, so 15 columns precede its
  // digits; the description starts at 34, and 33 + 16 gives the 49 checked below.
  const std::string first = "FOO.ZIP" + blanks(8) + "123456" + blanks(2) + "05-03-93" + blanks(2) +
                            "Foo file utility\r\n";
  ASSERT_EQ(first.size(), 49u + 2);
  // 33 blanks up to column 34, plus the description line's own two.
  EXPECT_EQ(entryFor(columns(14, 24, 0, 34), "FOO.ZIP", 123456, description),
            first + blanks(35) + "by nobody\r\n");
  EXPECT_EQ(entryFor(columns(14, 24, 32, 34), "FOO.ZIP", 123456, description),
            first + blanks(31) + "|" + blanks(3) + "by nobody\r\n");
}

// The last case is 4,294,967,295 as an unsigned size, which leaves 4967295.
TEST(EntryLines, SizeField) {
  const struct {
    uint32_t size;
    std::string field;
  } cases[] = {
      {0, "       0"},
      {123456, "  123456"},
      {9'999'999, " 9999999"},
      {10'000'000, "%0000000"},
      {12'345'678, "%2345678"},
      // A negative 32-bit size is the size of a file over 2 GiB.
      {static_cast<uint32_t>(int32_t{-1}), "%4967295"},
  };
  for (const auto& c : cases) EXPECT_EQ(sizeField(c.size), c.field) << c.size;
}

TEST(EntryLines, PlacementIsCutAtColumn78AndNothingOutside1To78) {
  const struct {
    int column;
    std::string line;  // trimmed
  } cases[] = {
      {1, "abc"},
      {76, blanks(75) + "abc"},
      {77, blanks(76) + "ab"},
      {78, blanks(77) + "a"},
      {79, ""},
      {0, ""},
      {-1, ""},
      {-32768, ""},
      {32767, ""},
  };
  for (const auto& c : cases) {
    std::string line(entryLineWidth, ' ');
    placeText(line, c.column, "abc");
    // Checked on the untrimmed line, since entryText would hide a changed width.
    EXPECT_EQ(line.size(), 78u) << c.column;
    EXPECT_EQ(entryText({line}), c.line + "\r\n") << c.column;
  }
}

TEST(EntryLines, SizeFieldOverwritesALongNameWithItsBlanks) {
  // The field "      42" covers columns 5 to 12, just where "EFGH.ZIP" stood.
  EXPECT_EQ(entryFor(columns(5, 24, 0, 34), "ABCDEFGH.ZIP", 42, {"x"}),
            "ABCD      42" + blanks(11) + "05-03-93  x\r\n");
}

TEST(EntryLines, FieldsAtColumnsOutsideTheLinePlaceNothing) {
  EXPECT_EQ(entryFor(columns(0, 79, 0, -5), "FOO.ZIP", 42, {"lost"}), "FOO.ZIP\r\n");
  // Mark column 90 is not 0, so the mark is tried and dropped; the second line stays blank and
  // trims to a bare CR LF.
  EXPECT_EQ(entryFor(columns(-1, 0, 90, 79), "FOO.ZIP", 42, {"a", "b"}), "FOO.ZIP\r\n\r\n");
}

TEST(EntryLines, MarkOnContinuationLinesOnlyAndUnderTheDescription) {
  // Line 1 never carries the mark; an empty line 2 keeps it alone; the
  // description's own blanks cover a mark in its columns.
  const std::string first = "A.ZIP" + blanks(15) + "1" + blanks(2) + "05-03-93";
  EXPECT_EQ(entryFor(columns(14, 24, 10, 34), "A.ZIP", 1, {"", ""}),
            first + "\r\n" + blanks(9) + "|\r\n");
  EXPECT_EQ(entryFor(columns(14, 24, 0, 34), "A.ZIP", 1, {"one", ""}), first + "  one\r\n\r\n");
  // With the mark at 35 and the description at 34, the second blank of "  two" covers the mark,
  // while "t" fills only column 34 and leaves it standing.
  EXPECT_EQ(entryFor(columns(14, 24, 35, 34), "A.ZIP", 1, {"one", "  two", "t"}),
            first + "  one\r\n" + blanks(35) + "two\r\n" + blanks(33) + "t|\r\n");
}

TEST(EntryLines, LongDescriptionLineIsCutAndTrailingNulTrimmed) {
  const std::string text =
      entryFor(columns(14, 24, 0, 34), "A.ZIP", 1, {std::string(1 << 20, 'x'), "tab\t\0 \0"s});
  const std::string first = text.substr(0, text.find("\r\n"));
  EXPECT_EQ(first.size(), 78u);
  // Columns 34 to 78 leave room for 45 characters.
  EXPECT_EQ(first.substr(33), std::string(45, 'x'));
  // The tab stays because only blanks and NUL bytes are trimmed, and trimming stops at it.
  EXPECT_EQ(text.substr(first.size() + 2), blanks(33) + "tab\t\r\n");
}

}  // namespace
}  // namespace upload
