#pragma once
// Code page 437 as the PC screen shows it: every byte is a glyph, the control
// range included (0x01 is the smiling face, 0x7F the house), and 0x00 shows as
// a blank. Private to the screen's renderer.

#include <string_view>

namespace dos {

// The UTF-8 encoding of the glyph that the PC shows for `byte`.
std::string_view cp437Glyph(unsigned char byte);

}  // namespace dos
