#include "archives/member_wildcard.h"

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

// Fills the name part; returns the index in the text where the extension begins.
std::size_t expandNamePart(std::string_view text, char* part) {
  std::size_t next = 0;
  for (std::size_t k = 0; k < namePartWidth;) {
    if (next == text.size()) {
      for (; k < namePartWidth; ++k) part[k] = '\0';
      return next;
    }
    const char c = text[next];
    if (c == '.') {
      const char filler = next == 0 ? '*' : '\0';
      for (; k < namePartWidth; ++k) part[k] = filler;
      return next + 1;
    }
    if (c == '*') {
      for (; k < namePartWidth; ++k) part[k] = '*';
      return pastNextDot(text, next);
    }
    part[k++] = c;
    ++next;
  }
  return pastNextDot(text, next);
}

void expandExtensionPart(std::string_view text, std::size_t next, char* part) {
  for (std::size_t k = 0; k < extensionWidth;) {
    if (next >= text.size() || text[next] == '.') {
      for (; k < extensionWidth; ++k) part[k] = '\0';
      return;
    }
    if (text[next] == '*') {
      for (; k < extensionWidth; ++k) part[k] = '*';
      return;
    }
    part[k++] = text[next++];
  }
}

}  // namespace

ExpandedName expandName(std::string_view text) {
  ExpandedName expanded{};
  const std::size_t extension = expandNamePart(text, expanded.data());
  expanded[dotIndex] = '.';
  expandExtensionPart(text, extension, expanded.data() + extensionStart);
  return expanded;
}

MemberWildcard::MemberWildcard(std::string_view wildcard) : wildcard_(expandName(wildcard)) {
  matchesEverything_ = true;
  for (std::size_t i = 0; i < wildcard_.size(); ++i) {
    if (i != dotIndex && wildcard_[i] != '*') matchesEverything_ = false;
  }
}

bool MemberWildcard::matchesExpanded(std::string_view name) const {
  const ExpandedName n = expandName(name);
  for (std::size_t i = 0; i < wildcard_.size(); ++i) {
    const char s = wildcard_[i];
    if (!(s == '*' || (s == '?' && n[i] != '\0') || s == n[i])) return false;
  }
  return true;
}

bool memberWildcardMatches(std::string_view wildcard, std::string_view name) {
  return MemberWildcard(wildcard).matches(name);
}

}  // namespace archives
