#include "archives/formats.h"

#include <algorithm>
#include <array>
#include <utility>

namespace archives {

MemberNameField storedName(const Header& header, std::size_t offset, std::size_t length) {
  const std::size_t kept = std::min(length, memberNameWidth);
  return {header.text(offset, kept), static_cast<uint16_t>(length)};
}

MemberNameField nulEndedName(const Header& header, std::size_t offset, std::size_t width) {
  const std::size_t length = header.nulEndedLength(offset, width);
  if (length == Header::npos) return storedName(header, offset, memberNameWidth);
  return storedName(header, offset, length);
}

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
