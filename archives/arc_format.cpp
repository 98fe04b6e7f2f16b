// ARC (and PAK, which is read exactly as ARC): a chain of member headers,
// each followed by its compressed data, ended by the two bytes 26, 0.
//
//   offset  width  field
//   0       1      marker, always 26 (0x1A)
//   1       1      method: 0 ends the archive; 1 is the old form whose
//                  header lacks the 4-byte uncompressed size
//   2       13     member name, ended by NUL (bytes after the NUL may be
//                  left over from an earlier name)
//   15      4      compressed size
//   19 ...         date, time, CRC, uncompressed size (not read)
//
// The header is 25 bytes long for method 1, 29 bytes otherwise.

#include "archives/formats.h"
#include "archives/walk_step.h"

namespace archives {
namespace {

constexpr std::size_t markerOffset = 0;
constexpr std::size_t methodOffset = 1;
constexpr std::size_t nameOffset = 2;
constexpr std::size_t nameWidth = 13;
constexpr std::size_t compressedSizeOffset = 15;

constexpr uint8_t marker = 26;
constexpr uint8_t endOfArchive = 0;
constexpr uint8_t oldFormMethod = 1;
constexpr uint32_t oldFormHeaderLength = 25;
constexpr uint32_t headerLength = 29;

bool isMemberHeader(const Header& header) {
  return header.byteAt<markerOffset>() == marker && header.byteAt<methodOffset>() != endOfArchive;
}

bool isArchiveEnd(const Header& header) {
  return header.byteAt<markerOffset>() == marker && header.byteAt<methodOffset>() == endOfArchive;
}

uint32_t nextPosition(const Header& header, uint32_t position) {
  const uint32_t length =
      header.byteAt<methodOffset>() == oldFormMethod ? oldFormHeaderLength : headerLength;
  return position + length + header.dword<compressedSizeOffset>();
}

MemberNameField memberName(const Header& header) {
  return nulEndedName(header, nameOffset, nameWidth);
}

}  // namespace

// ARC and PAK writers always end the archive with the mark, so a file that
// ends where a header should start has been cut.
const FormatRules arcRules{
    .firstHeaderAccepted = isMemberHeader,
    .memberName = memberName,
    .stepToMatchingMember = stepToMatchingMember<nextPosition, isMemberHeader, memberName>,
    .isArchiveEnd = isArchiveEnd};

}  // namespace archives
