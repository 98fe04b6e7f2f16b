#pragma once
// The 8.3 wildcard match that filters archive members. It differs on purpose
// from the directory search's (directoryWildcardMatches, dos/directory.h), and
// the two must not be merged: a member name is the bytes its archiver stored,
// compared as they stand, so letter case counts and a place the name leaves
// empty is a NUL that "?" does not match; DOS find-first instead pads names
// with blanks that "?" matches and ignores case.

#include <array>
#include <string_view>

namespace archives {

// A text laid out as 8.3: name part in bytes 0-7, "." at 8, extension part
// in 9-11, NUL where the text has no character, "*" where it had a "*".
using ExpandedName = std::array<char, 12>;
ExpandedName expandName(std::string_view text);

// A wildcard expanded once, for a walk that tests every member against it.
class MemberWildcard {
 public:
  MemberWildcard() : MemberWildcard("*.*") {}
  explicit MemberWildcard(std::string_view wildcard);
  // True when at every position the wildcard's byte is "*", or "?" against a
  // present character, or equal to the name's byte (letter case counts).
  bool matches(std::string_view name) const { return matchesEverything_ || matchesExpanded(name); }

 private:
  bool matchesExpanded(std::string_view name) const;

  ExpandedName wildcard_;
  bool matchesEverything_;  // "*.*" and the like: no name need be expanded
};

}  // namespace archives
