/*
 * Compares cp437Glyph() with two sources: the host's iconv for 0x80 to 0xFF, and a hand-written
 * table for control bytes and a few others, with printable ASCII expected to map to itself.
 */
#include "dos/cp437.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

namespace {

// The upper half is the code page proper; the host's own converter is an
// independent copy of it.
std::string hostConversion(unsigned char byte) {
  iconv_t converter = iconv_open("UTF-8", "IBM437");
  // iconv_open reports failure as -1 cast to the handle type, not as null.
  if (converter == reinterpret_cast<iconv_t>(-1)) return "";
  char in[1] = {static_cast<char>(byte)};
  char out[8] = {};
  char* inPointer = in;
  char* outPointer = out;
  std::size_t inLeft = 1;
  std::size_t outLeft = sizeof out;
  const std::size_t result = iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft);
  iconv_close(converter);
  if (result == static_cast<std::size_t>(-1)) return "";
  // outLeft counts down from 8: a three-byte glyph leaves 5, so three bytes are returned.
  return std::string(out, sizeof out - outLeft);
}

TEST(Cp437, UpperHalfMatchesTheCodePage) {
  // An empty answer for 0x80 is taken to mean that the converter is missing.
  if (hostConversion(0x80).empty()) GTEST_SKIP() << "no IBM437 converter on this host";
  // An int counter can pass 0xFF and end the loop; an unsigned char would wrap to 0.
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    EXPECT_EQ(dos::cp437Glyph(static_cast<unsigned char>(byte)),
              hostConversion(static_cast<unsigned char>(byte)))
        << std::hex << byte;
  }
}

TEST(Cp437, ControlBytesShowAsScreenGlyphs) {
  const struct {
    unsigned char byte;
    const char* glyph;
  } cases[] = {
      {0x00, " "}, {0x01, "☺"}, {0x02, "☻"}, {0x03, "♥"}, {0x07, "•"}, {0x0A, "◙"},
      {0x0D, "♪"}, {0x10, "►"}, {0x14, "¶"}, {0x1A, "→"}, {0x1B, "←"}, {0x1F, "▼"},
      {0x7F, "⌂"}, {0xB3, "│"}, {0xC4, "─"}, {0xC3, "├"}, {0xB4, "┤"}, {0xFE, "■"},
  };
  for (const auto& c : cases) EXPECT_EQ(dos::cp437Glyph(c.byte), c.glyph) << int(c.byte);
  for (int byte = 0x20; byte < 0x7F; ++byte) {
    EXPECT_EQ(dos::cp437Glyph(static_cast<unsigned char>(byte)),
              std::string(1, static_cast<char>(byte)));
  }
}

}  // namespace
