#pragma once
// The records at the end of a ZIP archive that say where its members lie:
// the end of central directory record, the Zip64 end locator and end
// record, the central directory records and their Zip64 extra field. The
// catalogue's walk and the stand-in archivers both decode them here. A
// decoder is told how many bytes it may look at and reads none beyond
// them; those that read for themselves do it through `read(offset, size)`,
// which gives the `size` bytes at the 0-based `offset`, or null when the
// file does not hold them. The figures are the archive's own: callers
// bound them against the file before they use them.

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "archives/little_endian.h"

namespace archives::zip {

// A 32-bit size or offset of all ones: the figure is in the Zip64 records.
inline constexpr uint32_t saturated = 0xFFFFFFFF;

// End of central directory record: the last record of the file, followed
// only by the archive comment.
//   offset  width  field
//   0       4      signature "PK" 5 6
//   4       2      number of this disk
//   6       2      disk where the directory starts
//   8       2      entries on this disk
//   10      2      entries in the directory
//   12      4      size of the directory
//   16      4      offset of the directory (saturated: see Zip64)
//   20      2      comment length n
//   22      n      comment
inline constexpr uint32_t endRecordSignature = 0x06054B50;
inline constexpr std::size_t endRecordLength = 22;
inline constexpr std::size_t endEntriesOffset = 10;
inline constexpr std::size_t endDirectorySizeOffset = 12;
inline constexpr std::size_t endDirectoryOffset = 16;
inline constexpr std::size_t endCommentLengthOffset = 20;
inline constexpr std::size_t longestComment = 65535;

struct EndRecord {
  uint64_t entries = 0;
  uint64_t directorySize = 0;
  uint64_t directoryOffset = 0;  // 0-based
  uint16_t commentLength = 0;
};

// The end record of a file of `fileLength` bytes, read through `read`: the
// last signature whose comment ends with the file; its offset to `offset`.
// The last 4 KiB first, the whole reach of a comment only when it is not
// there.
template <typename Read>
bool locateEndRecord(Read&& read, uint64_t fileLength, uint64_t& offset, EndRecord& end) {
  const std::size_t longest =
      static_cast<std::size_t>(std::min<uint64_t>(fileLength, endRecordLength + longestComment));
  for (const std::size_t tailLength : {std::min<std::size_t>(longest, 4096), longest}) {
    const uint8_t* tail = read(fileLength - tailLength, tailLength);
    if (tail == nullptr || tailLength < endRecordLength) return false;
    for (std::size_t at = tailLength - endRecordLength + 1; at-- > 0;) {
      const uint8_t* record = tail + at;
      const uint16_t commentLength = littleEndian16(record + endCommentLengthOffset);
      if (littleEndian32(record) == endRecordSignature &&
          commentLength <= tailLength - at - endRecordLength) {
        offset = fileLength - tailLength + at;
        end = {littleEndian16(record + endEntriesOffset),
               littleEndian32(record + endDirectorySizeOffset),
               littleEndian32(record + endDirectoryOffset), commentLength};
        return true;
      }
    }
    if (tailLength == longest) return false;
  }
  return false;
}

// Zip64 end of central directory locator: the 20 bytes just before the end
// record, when the Zip64 end record holds the figures.
//   0       4      signature "PK" 6 7
//   4       4      disk where the Zip64 end record lies
//   8       8      offset of the Zip64 end record
//   16      4      number of disks
//
// Zip64 end of central directory record (56 bytes and an extensible part):
//   0       4      signature "PK" 6 6
//   4       8      size of the rest of the record
//   12      4      versions made by and needed
//   16      8      number of this disk, disk where the directory starts
//   24      8      entries on this disk
//   32      8      entries in the directory
//   40      8      size of the directory
//   48      8      offset of the directory
inline constexpr uint32_t zip64LocatorSignature = 0x07064B50;
inline constexpr std::size_t zip64LocatorLength = 20;
inline constexpr std::size_t zip64LocatorEndOffset = 8;
inline constexpr uint32_t zip64EndSignature = 0x06064B50;
inline constexpr std::size_t zip64EndLength = 56;
inline constexpr std::size_t zip64EndEntriesOffset = 32;
inline constexpr std::size_t zip64EndDirectorySizeOffset = 40;
inline constexpr std::size_t zip64EndDirectoryOffset = 48;

enum class Zip64End { absent, taken, damaged };

// The Zip64 end record that a locator just before the end record at
// `endOffset` leads to, read through `read`. Taken: its entries, size and
// offset of the directory into `end`, its own offset to `recordOffset`.
// Damaged (a locator leading nowhere inside the file): `end` as it was.
template <typename Read>
Zip64End readZip64End(Read&& read, uint64_t endOffset, EndRecord& end, uint64_t& recordOffset) {
  if (endOffset < zip64LocatorLength) return Zip64End::absent;
  const uint64_t locatorOffset = endOffset - zip64LocatorLength;
  const uint8_t* locator = read(locatorOffset, zip64LocatorLength);
  if (locator == nullptr || littleEndian32(locator) != zip64LocatorSignature) {
    return Zip64End::absent;
  }
  const uint64_t at = littleEndian64(locator + zip64LocatorEndOffset);
  const uint8_t* record = at <= locatorOffset && locatorOffset - at >= zip64EndLength
                              ? read(at, zip64EndLength)
                              : nullptr;
  if (record == nullptr || littleEndian32(record) != zip64EndSignature) return Zip64End::damaged;
  end.entries = littleEndian64(record + zip64EndEntriesOffset);
  end.directorySize = littleEndian64(record + zip64EndDirectorySizeOffset);
  end.directoryOffset = littleEndian64(record + zip64EndDirectoryOffset);
  recordOffset = at;
  return Zip64End::taken;
}

// Central directory record, one per member:
//   0       4      signature "PK" 1 2
//   4       4      versions made by and needed
//   8       2      flags
//   10      2      method
//   12      4      time, date
//   16      4      CRC-32
//   20      4      compressed size (saturated: in the Zip64 extra field)
//   24      4      uncompressed size (saturated: in the Zip64 extra field)
//   28      2      name length n
//   30      2      extra field length m
//   32      2      comment length k
//   34      8      disk, internal and external attributes
//   42      4      offset of the local header (saturated: Zip64 extra field)
//   46      n      name
//   46+n    m      extra field
//   46+n+m  k      comment
inline constexpr uint32_t centralRecordSignature = 0x02014B50;
inline constexpr std::size_t centralRecordLength = 46;
inline constexpr std::size_t centralFlagsOffset = 8;
inline constexpr std::size_t centralMethodOffset = 10;
inline constexpr std::size_t centralCrcOffset = 16;
inline constexpr std::size_t centralCompressedSizeOffset = 20;
inline constexpr std::size_t centralUncompressedSizeOffset = 24;
inline constexpr std::size_t centralNameLengthOffset = 28;
inline constexpr std::size_t centralExtraLengthOffset = 30;
inline constexpr std::size_t centralCommentLengthOffset = 32;
inline constexpr std::size_t centralLocalOffsetOffset = 42;

// Bits of CentralRecord::pending.
inline constexpr uint8_t pendingUncompressedSize = 1;
inline constexpr uint8_t pendingCompressedSize = 2;
inline constexpr uint8_t pendingLocalOffset = 4;

struct CentralRecord {
  uint16_t flags = 0;
  uint16_t method = 0;
  uint32_t crc = 0;
  uint64_t compressedSize = 0;
  uint64_t uncompressedSize = 0;
  uint64_t localOffset = 0;  // 0-based
  uint16_t nameLength = 0;
  uint16_t extraLength = 0;
  uint16_t commentLength = 0;
  // The figures saturated above that the Zip64 field has not supplied.
  uint8_t pending = 0;
  // Where in the record the local header offset lies: 4 bytes, or 8 in
  // the Zip64 field.
  std::size_t offsetField = centralLocalOffsetOffset;
  uint8_t offsetWidth = 4;

  std::size_t extraOffset() const { return centralRecordLength + nameLength; }
  std::size_t length() const { return extraOffset() + extraLength + commentLength; }
};

// The fixed part of the record at `bytes`; false when fewer than 46 bytes
// are available or they are not a central record. `length()` then says
// how far the record reaches.
inline bool decodeCentralRecord(const uint8_t* bytes, std::size_t available,
                                CentralRecord& record) {
  if (bytes == nullptr || available < centralRecordLength ||
      littleEndian32(bytes) != centralRecordSignature) {
    return false;
  }
  record = CentralRecord();
  record.flags = littleEndian16(bytes + centralFlagsOffset);
  record.method = littleEndian16(bytes + centralMethodOffset);
  record.crc = littleEndian32(bytes + centralCrcOffset);
  record.compressedSize = littleEndian32(bytes + centralCompressedSizeOffset);
  record.uncompressedSize = littleEndian32(bytes + centralUncompressedSizeOffset);
  record.localOffset = littleEndian32(bytes + centralLocalOffsetOffset);
  record.nameLength = littleEndian16(bytes + centralNameLengthOffset);
  record.extraLength = littleEndian16(bytes + centralExtraLengthOffset);
  record.commentLength = littleEndian16(bytes + centralCommentLengthOffset);
  if (record.uncompressedSize == saturated) record.pending |= pendingUncompressedSize;
  if (record.compressedSize == saturated) record.pending |= pendingCompressedSize;
  if (record.localOffset == saturated) record.pending |= pendingLocalOffset;
  return true;
}

// Extra fields, one after another in a header's extra area:
//   0       2      id (1: Zip64 extended information)
//   2       2      data size d
//   4       d      data
// The Zip64 field's data holds the 8-byte uncompressed size, compressed
// size and local header offset, in that order, each only when its field
// in the header is saturated.
inline constexpr uint16_t zip64ExtraId = 1;
inline constexpr std::size_t extraHeadLength = 4;
inline constexpr std::size_t extraSizeOffset = 2;

struct ExtraField {
  bool found = false;    // a field of the id asked for begins in the area
  bool intact = true;    // no field up to it (or to the end) runs past the area
  std::size_t data = 0;  // its data's offset in the area, when found and intact
  std::size_t size = 0;
};

// The first field of `id` among the `length` bytes at `extra`.
inline ExtraField findExtraField(const uint8_t* extra, std::size_t length, uint16_t id) {
  ExtraField field;
  for (std::size_t at = 0; length - at >= extraHeadLength;) {
    const std::size_t data = at + extraHeadLength;
    const std::size_t size = littleEndian16(extra + at + extraSizeOffset);
    field.found = littleEndian16(extra + at) == id;
    field.intact = size <= length - data;
    if (field.found && field.intact) field = {true, true, data, size};
    if (field.found || !field.intact) return field;
    at = data + size;
  }
  return field;
}

// Takes the record's pending figures, in order, from the Zip64 field among
// the `length` bytes of its extra area at `extra`, as far as the field
// holds them; what it lacks stays pending. False when the extra fields run
// past their area.
inline bool takeZip64Figures(const uint8_t* extra, std::size_t length, CentralRecord& record) {
  const ExtraField field = findExtraField(extra, length, zip64ExtraId);
  std::size_t at = field.data;
  const auto take = [&](uint8_t bit, uint64_t& figure) {
    if ((record.pending & bit) == 0) return true;
    if (field.data + field.size - at < 8) return false;  // nor do the figures after it
    if (bit == pendingLocalOffset) {
      record.offsetField = record.extraOffset() + at;
      record.offsetWidth = 8;
    }
    figure = littleEndian64(extra + at);
    record.pending &= static_cast<uint8_t>(~bit);
    at += 8;
    return true;
  };
  if (field.found && field.intact && take(pendingUncompressedSize, record.uncompressedSize) &&
      take(pendingCompressedSize, record.compressedSize)) {
    take(pendingLocalOffset, record.localOffset);
  }
  return field.intact;
}

}  // namespace archives::zip
