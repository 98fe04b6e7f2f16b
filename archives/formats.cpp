/*
 * Turns the end of an archive's name into a type code, and a type code into that format's row of
 * rules.
 */
#include "archives/formats.h"

#include <array>
#include <utility>

namespace archives {

ArchiveType typeFromName(std::string_view upperCaseName) {
  static constexpr std::array<std::pair<std::string_view, ArchiveType>, 6> endings{{
      {"ARC", ArchiveType::arc},
      {"LZH", ArchiveType::lzh},
      {"PAK", ArchiveType::arc},
      {"ZIP", ArchiveType::zip},
      {"ZOO", ArchiveType::zoo},
      {"ARJ", ArchiveType::arj},
  }};
  // The endings hold no dot, so "MYZIP" counts as zip too; letter case matters, so "my.zip" gives
  // none.
  for (const auto& [ending, type] : endings) {
    if (upperCaseName.ends_with(ending)) return type;
  }
  return ArchiveType::none;
}

const FormatRules& rulesFor(ArchiveType type) {
  // By type code; nothing is opened without a type, so `none` is ARC's.
  static constexpr std::array<const FormatRules*, 6> rows{&arcRules, &arcRules, &lzhRules,
                                                          &zipRules, &zooRules, &arjRules};
  // The code is the index, so rows keep the enum's order: zip is 3, rows[3] is zipRules.
  return *rows[static_cast<std::size_t>(type)];
}

}  // namespace archives
