#pragma once
// CP437 text shown in the character set of the user's terminal, as the
// locale names it: UTF-8 gets each byte's PC glyph; any other set gets the
// printable ASCII bytes and "?" for the rest. No byte is ever sent as a
// control byte.

#include <string>
#include <string_view>

namespace dos {

std::string textForTerminal(std::string_view cp437);

}  // namespace dos
