// LZH, header levels 0 and 1 (the level byte at offset 20 is not examined):
// a chain of member headers, each followed by its compressed data, ended by
// a header-size byte of 0.
//
//   offset  width  field
//   0       1      header size: header bytes after the first two; 0 ends
//                  the archive
//   1       1      header checksum (not read)
//   2       5      method identifier, "-lh5-" and the like
//   7       4      compressed size (at level 1 it also counts the extended
//                  headers that follow the base header)
//   11      9      uncompressed size, time, attribute, level (not read)
//   21      1      name length n
//   22      n      member name (at level 1 without its folder, which sits
//                  in an extended header)
//
// The header occupies header size + 2 bytes.

#include "archives/formats.h"
#include "archives/walk_step.h"

namespace archives {
namespace {

constexpr std::size_t headerSizeOffset = 0;
constexpr std::size_t methodOffset = 2;
constexpr std::size_t compressedSizeOffset = 7;
constexpr std::size_t nameLengthOffset = 21;
constexpr std::size_t nameOffset = 22;

constexpr uint8_t methodLead = '-';
constexpr uint32_t sizeAndChecksumBytes = 2;

bool firstHeaderAccepted(const Header& header) {
  return header.byteAt<methodOffset>() == methodLead;
}

bool isMemberHeader(const Header& header) {
  return header.byteAt<headerSizeOffset>() != 0 && header.byteAt<methodOffset>() == methodLead;
}

std::optional<uint32_t> noEntryJump(const Header&) { return std::nullopt; }

uint32_t nextPosition(const Header& header, uint32_t position) {
  return position + header.byteAt<headerSizeOffset>() + sizeAndChecksumBytes +
         header.dword<compressedSizeOffset>();
}

MemberNameField memberName(const Header& header) {
  return storedName(header, nameOffset, header.byteAt<nameLengthOffset>());
}

}  // namespace

const FormatRules lzhRules{
    firstHeaderAccepted, noEntryJump,
    nextPosition,        isMemberHeader,
    memberName,          stepToMatchingMember<nextPosition, isMemberHeader, memberName>};

}  // namespace archives
