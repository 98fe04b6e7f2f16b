// LZH: a chain of member headers, each followed by its compressed data,
// ended by a first byte of 0. The level byte at offset 20 says the layout.
//
// Levels 0 and 1 (what DOS-era LHA and LHarc write):
//   offset  width  field
//   0       1      header size: header bytes after the first two; 0 ends
//                  the archive
//   1       1      header checksum (not read)
//   2       5      method identifier, "-lh5-" and the like
//   7       4      compressed size (at level 1 it also counts the extended
//                  headers that follow the base header)
//   11      9      uncompressed size, time, attribute (not read)
//   20      1      level
//   21      1      name length n
//   22      n      member name (at level 1 without its folder, which sits
//                  in an extended header)
// The header occupies header size + 2 bytes.
//
// Level 2 (the default of today's LHA tools):
//   0       2      header size: every header byte, extended headers
//                  included (writers keep its low byte from being 0, which
//                  would read as the end mark)
//   2       5      method identifier
//   7       4      compressed size (the data alone)
//   11      9      uncompressed size, time, reserved (not read)
//   20      1      level, 2
//   21      3      CRC, system (not read)
//   24      2      size of the first extended header; 0 for none
//   26      ...    extended headers, each:
//                    0    1   type: 0x01 the name, 0x02 the folder (its
//                             parts ended by 0xFF), others not read
//                    1    s-3 data
//                    s-2  2   size of the next extended header; 0 ends
//
// Level 3 (rare; the same with 32-bit lengths):
//   0       2      word size, 4
//   2       5      method identifier
//   7       4      compressed size
//   11      9      as at level 2 (not read)
//   20      1      level, 3
//   21      3      CRC, system (not read)
//   24      4      header size: every header byte
//   28      4      size of the first extended header
//   32      ...    extended headers: type (1), data (s-5), next size (4)
//
// Levels 2 and 3 take the next header from header size + compressed size
// and the name from the extended headers: the folder (in the "\" form; a
// folder written with "/" reads the same) and the name joined, cut to 12 as
// every stored name is. Any other level byte reads as levels 0 and 1.

#include <algorithm>
#include <optional>
#include <vector>

#include "archives/formats.h"
#include "archives/little_endian.h"
#include "archives/walk_step.h"

namespace archives {
namespace {

constexpr std::size_t headerSizeOffset = 0;
constexpr std::size_t methodOffset = 2;
constexpr std::size_t compressedSizeOffset = 7;
constexpr std::size_t levelOffset = 20;
constexpr std::size_t nameLengthOffset = 21;
constexpr std::size_t nameOffset = 22;

constexpr std::size_t level2HeaderSizeOffset = 0;
constexpr std::size_t level2FirstExtensionSizeOffset = 24;
constexpr std::size_t level3HeaderSizeOffset = 24;
constexpr std::size_t level3FirstExtensionSizeOffset = 28;

constexpr uint8_t methodLead = '-';
constexpr uint32_t sizeAndChecksumBytes = 2;
constexpr uint8_t level2 = 2;
constexpr uint8_t level3 = 3;
constexpr uint8_t nameExtension = 0x01;
constexpr uint8_t folderExtension = 0x02;
constexpr uint8_t lhaSeparator = 0xFF;
constexpr char dosSeparator = '\\';

// Header bytes read for the extended headers: a level-2 header cannot be
// longer; a level-3 header's figure is cut here.
constexpr uint32_t longestGatheredHeader = 65535;

bool firstHeaderAccepted(const Header& header) {
  return header.byteAt<methodOffset>() == methodLead;
}

bool isMemberHeader(const Header& header) {
  return header.byteAt<headerSizeOffset>() != 0 && header.byteAt<methodOffset>() == methodLead;
}

bool isArchiveEnd(const Header& header) { return header.byteAt<headerSizeOffset>() == 0; }

bool hasExtendedHeaders(const Header& header) {
  const uint8_t level = header.byteAt<levelOffset>();
  return level == level2 || level == level3;
}

// Levels 2 and 3: every header byte, extended headers included.
uint32_t statedLength(const Header& header) {
  return header.byteAt<levelOffset>() == level2 ? header.word<level2HeaderSizeOffset>()
                                                : header.dword<level3HeaderSizeOffset>();
}

uint32_t nextPosition(const Header& header, uint32_t position) {
  const uint32_t length = hasExtendedHeaders(header)
                              ? statedLength(header)
                              : header.byteAt<headerSizeOffset>() + sizeAndChecksumBytes;
  return position + length + header.dword<compressedSizeOffset>();
}

MemberNameField memberName(const Header& header) {
  if (hasExtendedHeaders(header)) {
    const std::size_t kept = std::min<std::size_t>(header.gatheredLength, memberNameWidth);
    return {std::string_view(header.gatheredName.data(), kept), header.gatheredLength};
  }
  return storedName(header, nameOffset, header.byteAt<nameLengthOffset>());
}

uint32_t readLength(const uint8_t* bytes, std::size_t width) {
  return width == 2 ? littleEndian16(bytes) : littleEndian32(bytes);
}

// Joins folder and name into the header's gathered name: the first 12
// bytes, and the whole length (held to 16 bits).
void gatherName(Header& header, std::string_view folder, std::string_view name) {
  std::size_t length = 0;
  const auto put = [&](char c) {
    if (length < memberNameWidth) header.gatheredName[length] = c;
    ++length;
  };
  const auto inDosForm = [](char c) {
    return static_cast<uint8_t>(c) == lhaSeparator || c == '/' ? dosSeparator : c;
  };
  for (const char c : folder) put(inDosForm(c));
  if (!folder.empty() && inDosForm(folder.back()) != dosSeparator) put(dosSeparator);
  for (const char c : name) put(c);
  header.gatheredLength = static_cast<uint16_t>(std::min<std::size_t>(length, UINT16_MAX));
}

void completeHeader(ArchiveFile& file, Header& header, uint32_t position) {
  header.gatheredLength = 0;
  if (!hasExtendedHeaders(header)) return;
  const uint8_t level = header.byteAt<levelOffset>();
  const std::size_t width = level == level2 ? 2 : 4;
  const std::size_t length = std::min(statedLength(header), longestGatheredHeader);

  // Most headers fit in the 128 bytes already read; a longer one (a deep
  // folder) is read whole, and a file that ends early cuts it.
  const uint8_t* bytes = header.bytes.data();
  std::size_t available = std::min(length, headerSize);
  std::vector<uint8_t> longer;
  if (length > headerSize) {
    longer.resize(length);
    file.seekTo(position);
    std::size_t count = 0;
    file.readBytes(longer.data(), longer.size(), count);
    bytes = longer.data();
    available = count;
  }

  const std::size_t firstSizeOffset =
      level == level2 ? level2FirstExtensionSizeOffset : level3FirstExtensionSizeOffset;
  // The extended headers start right after the first one's size.
  std::size_t at = firstSizeOffset + width;
  if (at > available) return;
  std::size_t size = readLength(bytes + firstSizeOffset, width);
  std::optional<std::string_view> name;
  std::optional<std::string_view> folder;
  // Each extended header holds its type and the next one's size, so a size
  // below 1 + width is damaged; one running past the header ends the chain.
  while (size >= 1 + width && size <= available && at <= available - size) {
    const uint8_t type = bytes[at];
    const std::string_view data(reinterpret_cast<const char*>(bytes + at + 1), size - 1 - width);
    if (type == nameExtension && !name) name = data;
    if (type == folderExtension && !folder) folder = data;
    const std::size_t nextSize = readLength(bytes + at + size - width, width);
    at += size;
    size = nextSize;
  }
  gatherName(header, folder.value_or(""), name.value_or(""));
}

}  // namespace

// LHA readers take the end of the file for the end of the archive as well
// as the 0 byte that writers put there.
const FormatRules lzhRules{
    .firstHeaderAccepted = firstHeaderAccepted,
    .memberName = memberName,
    .completeHeader = completeHeader,
    .stepToMatchingMember =
        stepToMatchingMember<nextPosition, isMemberHeader, memberName, nullptr, completeHeader>,
    .isArchiveEnd = isArchiveEnd,
    .endOfFileEndsArchive = true};

}  // namespace archives
