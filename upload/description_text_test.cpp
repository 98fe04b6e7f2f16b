#include "upload/description_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace upload {
namespace {

using namespace std::string_literals;

// The lines of a whole description given at once.
DescriptionLines descriptionLinesOf(std::string_view bytes) {
  DescriptionReader reader;
  reader.take(bytes);
  return reader.finish();
}

std::vector<std::string> linesOf(const DescriptionLines& lines) {
  return {lines.begin(), lines.end()};
}

const struct {
  std::string bytes;
  std::vector<std::string> lines;
} lineCases[] = {
    // CR LF, with and without the final line end.
    {"L1\r\nL2\r\n", {"L1", "L2"}},
    {"L1\r\nL2", {"L1", "L2"}},
    {"L1\r\n\r\n\r\n", {"L1", "", ""}},
    {"\r\n", {""}},
    // LF alone ends a line as a CR does.
    {"L1\nL2\n", {"L1", "L2"}},
    {"L1\nL2", {"L1", "L2"}},
    {"\n\n\n", {"", "", ""}},
    // CR alone.
    {"L1\rL2\r", {"L1", "L2"}},
    {"\r\r", {"", ""}},
    // Mixed: CR LF is one line end, LF CR two.
    {"L1\r\n\n", {"L1", ""}},
    {"A\n\rB", {"A", "", "B"}},
    {"a\r\n\nb\rc\nd", {"a", "", "b", "c", "d"}},
    // 0x1A ends the data; the line ends behind it still count, as empty lines.
    {"L1\r\nL2\r\n\x1a", {"L1", "L2", ""}},
    {"L1\nL2\n\x1a", {"L1", "L2", ""}},
    {"L1\nL2\x1a tail\nmore\n", {"L1", "L2", ""}},
    {"a\x1a zz\r\n\r\n", {"a", ""}},
    {"\x1a", {""}},
    // Trailing blanks and NUL go, leading blanks and tabs stay.
    {"  two blanks  \0 \r\n"s, {"  two blanks"}},
    {"\ttab \n", {"\ttab"}},
    {"", {}},
};

TEST(DescriptionText, LinesOfTheBytes) {
  for (const auto& c : lineCases) {
    const DescriptionLines lines = descriptionLinesOf(c.bytes);
    EXPECT_EQ(linesOf(lines), c.lines) << testing::PrintToString(c.bytes);
    EXPECT_EQ(lines.size(), c.lines.size()) << testing::PrintToString(c.bytes);
    for (std::string_view line : lines)
      EXPECT_EQ(line.find_first_of("\r\n"), std::string_view::npos);
  }
}

TEST(DescriptionText, PiecesOfAnySizeReadAsTheWhole) {
  for (const auto& c : lineCases) {
    for (std::size_t piece : {1u, 2u, 3u}) {
      DescriptionReader reader;
      for (std::size_t at = 0; at < c.bytes.size(); at += piece)
        reader.take(std::string_view(c.bytes).substr(at, piece));
      EXPECT_EQ(linesOf(reader.finish()), c.lines)
          << testing::PrintToString(c.bytes) << " in pieces of " << piece;
    }
  }
}

TEST(DescriptionText, LargeDescriptionsHoldOnlyTheirBytes) {
  std::string many;
  for (int i = 0; i < 100'000; ++i) many += "line  \r\n";
  const DescriptionLines lines = descriptionLinesOf(many);
  ASSERT_EQ(lines.size(), 100'000u);
  EXPECT_EQ(lines.joined().size(), 100'000u * 5);

  const DescriptionLines crs = descriptionLinesOf(std::string(1 << 20, '\r'));
  EXPECT_EQ(crs.size(), 1u << 20);
  EXPECT_EQ(crs.joined().size(), 1u << 20) << "one byte per empty line";

  const DescriptionLines one = descriptionLinesOf(std::string(1 << 20, 'x'));
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(linesOf(one)[0].size(), 1u << 20);
}

}  // namespace
}  // namespace upload
