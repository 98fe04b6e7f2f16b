// ZIP: the local file headers, each followed by its compressed data; the
// central directory after the last member begins with another signature,
// which ends the walk.
//
//   offset  width  field
//   0       4      signature "PK" 3 4
//   4       2      version needed (not read)
//   6       2      flags: bit 3 set when the sizes follow the data in a
//                  data descriptor (writers that stream: pipes, Java,
//                  macOS Archive Utility); the sizes here are then 0
//   8       10     method, time, date, CRC (not read)
//   18      4      compressed size (0xFFFFFFFF for Zip64: the size is in
//                  the extra field)
//   22      4      uncompressed size (0xFFFFFFFF for Zip64)
//   26      2      name length n
//   28      2      extra field length m
//   30      n      member name
//   30+n    m      extra field
//
// The header occupies 30 + n + m bytes; the compressed data follows it, and
// after the data of a bit-3 member its descriptor: an optional signature
// "PK" 7 8, the CRC, and both sizes in 4 bytes (8 for Zip64), 12 to 24
// bytes in all.
//
// A member whose header does not carry its size takes the size from its
// record in the central directory, and the walk steps on past its data and
// descriptor. Where the archive has no directory or no record for that
// member, the header's own figures stand: the walk then ends after it.

#include "archives/formats.h"
#include "archives/little_endian.h"
#include "archives/walk_step.h"
#include "archives/zip_records.h"

namespace archives {
namespace {

constexpr std::size_t signatureOffset = 0;
constexpr std::size_t flagsOffset = 6;
constexpr std::size_t compressedSizeOffset = 18;
constexpr std::size_t uncompressedSizeOffset = 22;
constexpr std::size_t nameLengthOffset = 26;
constexpr std::size_t extraLengthOffset = 28;
constexpr std::size_t nameOffset = 30;

constexpr uint32_t localHeaderSignature = 0x04034B50;      // "PK" 3 4
constexpr uint32_t extraDataRecordSignature = 0x08064B50;  // "PK" 6 8
constexpr uint32_t fixedPartLength = 30;
constexpr uint16_t describedAfterData = 1u << 3;

bool isMemberHeader(const Header& header) {
  return header.dword<signatureOffset>() == localHeaderSignature;
}

// The central directory, or with none an end record (Zip64's too), or the
// extra data record that comes before an encrypted directory.
bool isArchiveEnd(const Header& header) {
  const uint32_t signature = header.dword<signatureOffset>();
  return signature == zip::centralRecordSignature || signature == zip::endRecordSignature ||
         signature == zip::zip64EndSignature || signature == extraDataRecordSignature;
}

uint32_t headerLength(const Header& header) {
  return fixedPartLength + header.word<nameLengthOffset>() + header.word<extraLengthOffset>();
}

uint32_t nextPosition(const Header& header, uint32_t position) {
  return position + headerLength(header) + header.dword<compressedSizeOffset>();
}

// The descriptor after a bit-3 member's data: with or without its
// signature, with 4- or 8-byte sizes (Zip64). The directory knows where the
// next header starts; for a member it does not list, the signature there
// tells. None found: the walk goes on at the descriptor, and ends there.
uint64_t pastDescriptor(MemberCursor& cursor, uint64_t dataEnd) {
  static constexpr uint32_t lengths[] = {16, 12, 24, 20};
  for (const uint32_t length : lengths) {
    if (cursor.zipDirectory.followsThere(dataEnd - 1 + length)) return dataEnd + length;
  }
  for (const uint32_t length : lengths) {
    const uint64_t candidate = dataEnd + length;
    if (candidate > UINT32_MAX) break;
    uint8_t signature[4] = {};
    std::size_t count = 0;
    cursor.file.seekTo(static_cast<uint32_t>(candidate));
    cursor.file.readBytes(signature, sizeof signature, count);
    const uint32_t value = littleEndian32(signature);
    if (count == sizeof signature &&
        (value == localHeaderSignature || value == zip::centralRecordSignature)) {
      return candidate;
    }
  }
  return dataEnd;
}

// Only members whose header lacks its size look into the directory, so
// other archives walk on their headers alone.
uint32_t farPosition(MemberCursor& cursor, uint32_t position, uint32_t next) {
  const Header& header = cursor.header();
  const bool described = (header.word<flagsOffset>() & describedAfterData) != 0;
  if (!described && header.dword<compressedSizeOffset>() != zip::saturated &&
      header.dword<uncompressedSizeOffset>() != zip::saturated) {
    return next;
  }
  const ZipDirectoryRecord* record = cursor.zipDirectory.recordAt(cursor.file, position - 1);
  if (record == nullptr) return next;
  uint64_t following = uint64_t{position} + headerLength(header) + uint64_t{record->compressedSize};
  if (described) following = pastDescriptor(cursor, following);
  return following > UINT32_MAX ? next : static_cast<uint32_t>(following);
}

MemberNameField memberName(const Header& header) {
  return storedName(header, nameOffset, header.word<nameLengthOffset>());
}

}  // namespace

// Without the directory a ZIP has been cut, however its last member ends.
const FormatRules zipRules{
    .firstHeaderAccepted = isMemberHeader,
    .memberName = memberName,
    .stepToMatchingMember =
        stepToMatchingMember<nextPosition, isMemberHeader, memberName, farPosition>,
    .isArchiveEnd = isArchiveEnd};

}  // namespace archives
