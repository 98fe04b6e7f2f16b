#include "archives/formats.h"

#include <algorithm>
#include <array>
#include <utility>

namespace archives {

ArchiveType typeFromName(std::string_view upperCaseName) {
  // The order of the comparisons is the order of this table.
  static constexpr std::array<std::pair<std::string_view, ArchiveType>, 6> endings{{
      {"ARC", ArchiveType::arc},
      {"LZH", ArchiveType::lzh},
      {"PAK", ArchiveType::arc},
      {"ZIP", ArchiveType::zip},
      {"ZOO", ArchiveType::zoo},
      {"ARJ", ArchiveType::arj},
  }};
  const std::string_view last =
      upperCaseName.size() > 3 ? upperCaseName.substr(upperCaseName.size() - 3) : upperCaseName;
  for (const auto& [ending, type] : endings) {
    if (last == ending) return type;
  }
  return ArchiveType::none;
}

const FormatRules& rulesFor(ArchiveType type) {
  switch (type) {
    case ArchiveType::lzh:
      return lzhRules;
    case ArchiveType::zip:
      return zipRules;
    case ArchiveType::zoo:
      return zooRules;
    case ArchiveType::arj:
      return arjRules;
    case ArchiveType::arc:
    case ArchiveType::none:
      break;  // nothing is opened without a type
  }
  return arcRules;
}

}  // namespace archives
