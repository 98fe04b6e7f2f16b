#pragma once
// A directory's entry names in folded order: by their upper-case form, then
// by bytes, so that the case twins of a name lie side by side with the first
// in byte order first. A set, so that a create or delete moves no other name.

#include <algorithm>
#include <set>
#include <string>
#include <string_view>

#include "names/ascii_case.h"

namespace dos {

// <0, 0, >0 as `a` sorts before, with, or after `b` ignoring ASCII letter case.
inline int compareFolded(std::string_view a, std::string_view b) {
  const auto fold = [](char c) { return static_cast<unsigned char>(upperCaseByte(c)); };
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i)
    if (a[i] != b[i] && fold(a[i]) != fold(b[i])) return fold(a[i]) < fold(b[i]) ? -1 : 1;
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

struct FoldedOrder {
  using is_transparent = void;
  // Stands for every case twin of `name` at once, for lower_bound and equal_range.
  struct Twins {
    std::string_view name;
  };
  // Names are compared as views, so that a name is looked for without a copy.
  bool operator()(std::string_view a, std::string_view b) const {
    const int byFold = compareFolded(a, b);
    return byFold != 0 ? byFold < 0 : a < b;
  }
  bool operator()(std::string_view a, Twins b) const { return compareFolded(a, b.name) < 0; }
  bool operator()(Twins a, std::string_view b) const { return compareFolded(a.name, b) < 0; }
};

using FoldedNames = std::set<std::string, FoldedOrder>;

}  // namespace dos
