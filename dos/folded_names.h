#pragma once
// A directory's entry names in folded order: by their upper-case form, then
// by bytes, so that the case twins of a name lie side by side with the first
// in byte order first. A set, so that a create or delete moves no other name.

#include <set>
#include <string>
#include <string_view>

#include "dos/text.h"

namespace dos {

// <0, 0, >0 as `a` sorts before, with, or after `b` ignoring ASCII letter case.
inline int compareFolded(std::string_view a, std::string_view b) {
  const auto fold = [](char c) { return static_cast<unsigned char>(upperCaseByte(c)); };
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
    if (fold(a[i]) != fold(b[i])) return fold(a[i]) < fold(b[i]) ? -1 : 1;
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

struct FoldedOrder {
  using is_transparent = void;
  // Stands for every case twin of `name` at once, for lower_bound and equal_range.
  struct Twins {
    std::string_view name;
  };
  bool operator()(const std::string& a, const std::string& b) const {
    const int byFold = compareFolded(a, b);
    return byFold != 0 ? byFold < 0 : a < b;
  }
  bool operator()(const std::string& a, Twins b) const { return compareFolded(a, b.name) < 0; }
  bool operator()(Twins a, const std::string& b) const { return compareFolded(a.name, b) < 0; }
};

using FoldedNames = std::set<std::string, FoldedOrder>;

}  // namespace dos
