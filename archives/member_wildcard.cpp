#include "archives/member_wildcard.h"

#include <algorithm>

namespace archives {
namespace {

constexpr std::size_t namePartWidth = 8;
constexpr std::size_t dotIndex = 8;
constexpr std::size_t extensionStart = 9;
constexpr std::size_t extensionWidth = 3;

// Index just past the next "." at or after `from`, or the end of the text.
std::size_t pastNextDot(std::string_view text, std::size_t from) {
  const std::size_t dot = text.find('.', from);
  return dot == std::string_view::npos ? text.size() : dot + 1;
}

// Fills the `width` bytes of a part from the text at `next`: its characters
// up to a "." or "*", then NULs, or "*"s after a "*" (or a leading ".", which
// stands for "*."). Returns the index in the text where the next part begins.
std::size_t expandPart(std::string_view text, std::size_t next, char* part, std::size_t width) {
  std::size_t k = 0;
  for (; k < width && next < text.size() && text[next] != '.' && text[next] != '*'; ++k) {
    part[k] = text[next++];
  }
  const bool starred = next < text.size() && (text[next] == '*' || next == 0);
  std::fill(part + k, part + width, starred ? '*' : '\0');
  return pastNextDot(text, next);
}

}  // namespace

ExpandedName expandName(std::string_view text) {
  ExpandedName expanded{};
  const std::size_t extension = expandPart(text, 0, expanded.data(), namePartWidth);
  expanded[dotIndex] = '.';
  expandPart(text, extension, expanded.data() + extensionStart, extensionWidth);
  return expanded;
}

// The "." at 8 is the only one an expanded text holds.
MemberWildcard::MemberWildcard(std::string_view wildcard)
    : wildcard_(expandName(wildcard)),
      matchesEverything_(std::all_of(wildcard_.begin(), wildcard_.end(),
                                     [](char c) { return c == '*' || c == '.'; })) {}

bool MemberWildcard::matchesExpanded(std::string_view name) const {
  const ExpandedName expanded = expandName(name);
  return std::equal(wildcard_.begin(), wildcard_.end(), expanded.begin(),
                    [](char s, char c) { return s == '*' || (s == '?' && c != '\0') || s == c; });
}

}  // namespace archives
