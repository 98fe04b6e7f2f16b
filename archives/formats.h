#pragma once
// The six archive formats as rows of one table: each row says how the first
// header is recognised, where the first member header lies, where a member's
// name is and how the walk steps on. The step itself (walk_step.h) is written
// once and made into one function per format; the catalogue (catalogue.cpp)
// opens an archive through these rows.

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "archives/header.h"
#include "archives/walk_status.h"

namespace archives {

struct MemberCursor;
class ArchiveFile;

// Reads what a member header keeps beyond its first 128 bytes (LZH levels 2
// and 3: the name) into the header, from the header at `position`. Leaves
// the file's position anywhere.
using CompleteHeader = void (*)(ArchiveFile& file, Header& header, uint32_t position);

// The format code, taken from the last three characters of the name.
enum class ArchiveType : int16_t { none = 0, arc = 1, lzh = 2, zip = 3, zoo = 4, arj = 5 };

// A member's name as its header gives it: `length` is the stored length,
// `name` its first min(length, 12) bytes (a view into the header).
struct MemberNameField {
  std::string_view name;
  uint16_t length = 0;
};

// The first min(length, 12) bytes at `offset`. Inline, as the walk takes a
// name from every header.
inline MemberNameField storedName(const Header& header, std::size_t offset, std::size_t length) {
  return {header.text(offset, std::min(length, memberNameWidth)), static_cast<uint16_t>(length)};
}

// A NUL-ended name in a fixed field of `width` bytes (ARC, ZOO): without a
// NUL, the first 12 bytes with length 12.
inline MemberNameField nulEndedName(const Header& header, std::size_t offset, std::size_t width) {
  const std::size_t length = header.nulEndedLength(offset, width);
  return storedName(header, offset, length == Header::npos ? memberNameWidth : length);
}

struct FormatRules {
  // Signature test of the archive's first header.
  bool (*firstHeaderAccepted)(const Header& header);
  // Where the first member header lies; null where it is the first header
  // (every format but ZOO, whose archive header points to the first entry).
  uint32_t (*firstEntryPosition)(const Header& header) = nullptr;
  MemberNameField (*memberName)(const Header& header);
  // Null for the formats whose headers fit in 128 bytes.
  CompleteHeader completeHeader = nullptr;
  // The walk's step made for this format (walk_step.h): on to the next
  // member whose name matches the cursor's wildcard.
  WalkStatus (*stepToMatchingMember)(MemberCursor& cursor);
  // Whether a header that failed the member test is the archive's own end
  // (its end mark, the directory after the members), so that the walk
  // ended where the archive does. Blanks, what a read that gave nothing
  // leaves, are never an end.
  bool (*isArchiveEnd)(const Header& header);
  // Whether the end of the file, where the next header should lie, ends
  // the archive as well as its end mark does.
  bool endOfFileEndsArchive = false;
};

extern const FormatRules arcRules;
extern const FormatRules lzhRules;
extern const FormatRules zipRules;
extern const FormatRules zooRules;
extern const FormatRules arjRules;

// ArchiveType::none when the last three characters name no type.
ArchiveType typeFromName(std::string_view upperCaseName);

// The row of a known type.
const FormatRules& rulesFor(ArchiveType type);

}  // namespace archives
