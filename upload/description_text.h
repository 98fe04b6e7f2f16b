#pragma once
// The lines of a description file's bytes.

#include <cstddef>
#include <string_view>

#include "types/description_lines.h"

namespace upload {

// The CR bytes, plus one when the bytes before any final LFs do not end in
// CR (a file of LFs alone counts as that one line); 0 for no bytes. 0x1A
// counts as an ordinary byte here.
std::size_t descriptionLineCount(std::string_view bytes);

// Exactly descriptionLineCount lines, read as text lines: CR ends a line and
// an LF right after it goes with it, 0x1A ends the data, lines past the end
// are empty; trailing blanks and NUL removed.
DescriptionLines descriptionLinesOf(std::string_view bytes);

}  // namespace upload
