// ARJ: the archive's main header, then one header per file (each followed
// by its compressed data), ended by a header whose size is 0.
//
//   offset  width  field
//   0       2      header identifier 0x60 0xEA
//   2       2      header size s: the bytes after offset 3 up to the CRC
//   4       1      length of the fixed part (30, or 46 when the extra
//                  times are kept)
//   5       5      versions, host, flags, method (not read)
//   10      1      file type: 0 binary, 1 text, 2 main header,
//                  3 directory, 4 volume label
//   11      5      (not read)
//   16      4      compressed size (file headers; a date in the main header)
//   20      14     (not read)
//   34      ...    fixed part of 30: name, ended by NUL, then the comment
//   34      16     fixed part of 46: extended file position (zeros), the
//                  last-access and creation times, a second original size;
//                  the name follows at 4 + byte 4 = 50
//   4+s     4      CRC of the header
//   8+s     2      size of an extended header, taken to be 0
//
// The header occupies s + 10 bytes.

#include "archives/formats.h"
#include "archives/walk_step.h"

namespace archives {
namespace {

constexpr std::size_t identifierOffset = 0;
constexpr std::size_t headerSizeOffset = 2;
constexpr std::size_t fixedPartLengthOffset = 4;
constexpr std::size_t fileTypeOffset = 10;
constexpr std::size_t compressedSizeOffset = 16;
constexpr std::size_t nameOffset = 34;
constexpr std::size_t nameWidth = 80;

constexpr uint16_t identifier = 0xEA60;
constexpr uint8_t mainHeader = 2;
constexpr uint8_t lastFileType = 1;  // binary and text files are members
constexpr uint8_t oldFixedPartLength = 30;
constexpr uint32_t framingBytes = 10;  // identifier, size, CRC, extension size

bool firstHeaderAccepted(const Header& header) {
  return header.word<identifierOffset>() == identifier;
}

bool isMemberHeader(const Header& header) {
  return header.word<identifierOffset>() == identifier && header.word<headerSizeOffset>() != 0;
}

bool isArchiveEnd(const Header& header) {
  return header.word<identifierOffset>() == identifier && header.word<headerSizeOffset>() == 0;
}

uint32_t nextPosition(const Header& header, uint32_t position) {
  const uint32_t next = position + framingBytes + header.word<headerSizeOffset>();
  if (header.byteAt<fileTypeOffset>() == mainHeader) return next;
  return next + header.dword<compressedSizeOffset>();
}

MemberNameField memberName(const Header& header) {
  if (header.byteAt<fileTypeOffset>() > lastFileType) return {};
  const std::size_t length = header.nulEndedLength(nameOffset, nameWidth);
  if (length != 0 && length != Header::npos) return storedName(header, nameOffset, length);
  // Today's arj keeps the extra times, and so a 46-byte fixed part: offset
  // 34 then holds the zero extended file position and the name comes after
  // the fixed part. Older arj (and arj -j$) write 30 bytes and read as above.
  const std::size_t fixedPart = header.byteAt<fixedPartLengthOffset>();
  if (fixedPart <= oldFixedPartLength) return {};
  const std::size_t laterOffset = fixedPartLengthOffset + fixedPart;
  const std::size_t laterLength = header.nulEndedLength(laterOffset, headerSize);
  if (laterLength == Header::npos) return {};
  return storedName(header, laterOffset, laterLength);
}

}  // namespace

// arj itself reports a file that ends without the empty header as cut.
const FormatRules arjRules{
    .firstHeaderAccepted = firstHeaderAccepted,
    .memberName = memberName,
    .stepToMatchingMember = stepToMatchingMember<nextPosition, isMemberHeader, memberName>,
    .isArchiveEnd = isArchiveEnd};

}  // namespace archives
