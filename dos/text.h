#pragma once
// Counted CP437 byte strings. Trimming removes blanks (0x20) and NUL bytes
// only; every other byte, tabs included, is part of the text.

#include <string>
#include <string_view>

#include "names/ascii_case.h"

namespace dos {

std::string trimBlanks(std::string_view text);          // both ends
std::string trimTrailingBlanks(std::string_view text);  // right end only
std::string trimLeadingBlanks(std::string_view text);   // left end only

// Left-aligned in a field of `width`, blank-padded; a longer text is cut.
std::string padRight(std::string_view text, std::size_t width);

// ASCII a-z to A-Z; every other byte stays.
bool equalsIgnoringCase(std::string_view a, std::string_view b);

}  // namespace dos
