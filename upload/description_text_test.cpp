#include "upload/description_text.h"

#include <gtest/gtest.h>

namespace upload {
namespace {

using namespace std::string_literals;

TEST(DescriptionText, LinesOfTheBytes) {
  const struct {
    std::string bytes;
    DescriptionLines lines;
  } cases[] = {
      {"L1\r\nL2\r\n", {"L1", "L2"}},
      {"L1\r\nL2", {"L1", "L2"}},
      {"L1\r\nL2\r\n\x1a", {"L1", "L2", ""}},
      {"L1\r\n\r\n\r\n", {"L1", "", ""}},
      {"L1\nL2\n", {"L1\nL2\n"}},
      {"  two blanks  \0 \r\n"s, {"  two blanks"}},
      {"", {}},
      {"\r\n", {""}},
      {"\n\n", {"\n\n"}},
      // LF after a CR goes with it, elsewhere it stays in the line.
      {"a\r\n\nb\rc", {"a", "\nb", "c"}},
      // 0x1A ends the data, but the CRs behind it still count as lines.
      {"a\x1a zz\r\n\r\n", {"a", ""}},
      {"a\r\nb\x1a\r\nc\r\n", {"a", "b", ""}},
      {"\x1a", {""}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(descriptionLinesOf(c.bytes), c.lines) << testing::PrintToString(c.bytes);
  }
}

TEST(DescriptionText, LargeDescriptionsInOnePass) {
  std::string many;
  for (int i = 0; i < 100'000; ++i) many += "line  \r\n";
  const DescriptionLines lines = descriptionLinesOf(many);
  ASSERT_EQ(lines.size(), 100'000u);
  EXPECT_EQ(lines.back(), "line");

  const DescriptionLines one = descriptionLinesOf(std::string(1 << 20, 'x'));
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].size(), 1u << 20);
}

}  // namespace
}  // namespace upload
