#pragma once
// The 8.3 wildcard match that filters members.

#include <array>
#include <string_view>

namespace archives {

// A text laid out as 8.3: name part in bytes 0-7, "." at 8, extension part
// in 9-11, NUL where the text has no character, "*" where it had a "*".
using ExpandedName = std::array<char, 12>;
ExpandedName expandName(std::string_view text);

// True when at every position the wildcard's byte is "*", or "?" against a
// present character, or equal to the name's byte (letter case counts).
bool nameMatchesSpec(std::string_view spec, std::string_view name);

// A wildcard expanded once, for a walk that tests every member against it.
class SpecPattern {
 public:
  SpecPattern() : SpecPattern("*.*") {}
  explicit SpecPattern(std::string_view spec);
  bool matches(std::string_view name) const { return matchesEverything_ || matchesExpanded(name); }

 private:
  bool matchesExpanded(std::string_view name) const;

  ExpandedName spec_;
  bool matchesEverything_;  // "*.*" and the like: no name need be expanded
};

}  // namespace archives
