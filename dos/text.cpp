/*
 * Trims, pads and compares byte strings, returning new strings and leaving the viewed text
 * untouched.
 */
#include "dos/text.h"

#include <algorithm>

namespace dos {
namespace {

// The explicit length keeps the NUL, where a plain literal would end.
constexpr std::string_view blanks{" \0", 2};

}  // namespace

std::string trimTrailingBlanks(std::string_view text) {
  // npos + 1 is 0: a text of blanks alone is cut to nothing.
  return std::string(text.substr(0, text.find_last_not_of(blanks) + 1));
}

std::string trimLeadingBlanks(std::string_view text) {
  // With blanks alone the search gives npos, and substr would throw past the end; min makes it an
  // empty result.
  return std::string(text.substr(std::min(text.find_first_not_of(blanks), text.size())));
}

std::string trimBlanks(std::string_view text) {
  return trimLeadingBlanks(trimTrailingBlanks(text));
}

std::string padRight(std::string_view text, std::size_t width) {
  std::string field(text.substr(0, width));
  field.resize(width, ' ');
  return field;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return upperCaseByte(x) == upperCaseByte(y); });
}

}  // namespace dos
