/*
 * Pins down the edges of the text helpers: which bytes count as blank, the exact field width, and
 * letters against their neighbours.
 */
#include "dos/text.h"

#include <gtest/gtest.h>

using namespace std::string_literals;

TEST(Text, TrimmingRemovesBlanksAndNulOnly) {
  // The s suffix keeps the bytes after the first NUL; a plain literal would end there.
  EXPECT_EQ(dos::trimBlanks(" \0 a\tb \0"s), "a\tb");
  EXPECT_EQ(dos::trimBlanks("\t x \t"), "\t x \t");
  EXPECT_EQ(dos::trimTrailingBlanks("  a  "), "  a");
  EXPECT_EQ(dos::trimLeadingBlanks("  a  "), "a  ");
  EXPECT_EQ(dos::trimBlanks(" \0 "s), "");
}

TEST(Text, PadCutsAndFills) {
  EXPECT_EQ(dos::padRight("FOO.ZIP", 12), "FOO.ZIP     ");
  EXPECT_EQ(dos::padRight("ABCDEFGHIJKLMN", 12), "ABCDEFGHIJKL");
}

TEST(Text, UpperCaseTouchesAsciiLettersOnly) {
  // { follows z directly in ASCII, so it catches a range that is one too wide.
  EXPECT_EQ(dos::upperCase("a\x81z{~"), "A\x81Z{~");
  EXPECT_TRUE(dos::equalsIgnoringCase("foo.Zip", "FOO.ZIP"));
  EXPECT_FALSE(dos::equalsIgnoringCase("foo", "fo"));
}
