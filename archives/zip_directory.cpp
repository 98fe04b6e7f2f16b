#include "archives/zip_directory.h"

#include <algorithm>
#include <array>

namespace archives {
namespace {

constexpr uint32_t endSignature = 0x06054B50;           // "PK" 5 6
constexpr uint32_t zip64LocatorSignature = 0x07064B50;  // "PK" 6 7
constexpr uint32_t zip64EndSignature = 0x06064B50;      // "PK" 6 6
constexpr uint32_t recordSignature = 0x02014B50;        // "PK" 1 2

constexpr std::size_t endLength = 22;
constexpr std::size_t longestComment = 65535;
constexpr std::size_t endEntriesOffset = 10;
constexpr std::size_t endDirectorySizeOffset = 12;
constexpr std::size_t endDirectoryOffset = 16;
constexpr std::size_t endCommentLengthOffset = 20;

constexpr std::size_t zip64LocatorLength = 20;
constexpr std::size_t zip64LocatorEndOffset = 8;
constexpr std::size_t zip64EndLength = 56;
constexpr std::size_t zip64EndEntriesOffset = 32;
constexpr std::size_t zip64EndDirectorySizeOffset = 40;
constexpr std::size_t zip64EndDirectoryOffset = 48;

constexpr std::size_t recordLength = 46;
constexpr std::size_t recordCompressedSizeOffset = 20;
constexpr std::size_t recordUncompressedSizeOffset = 24;
constexpr std::size_t recordNameLengthOffset = 28;
constexpr std::size_t recordExtraLengthOffset = 30;
constexpr std::size_t recordCommentLengthOffset = 32;
constexpr std::size_t recordLocalOffsetOffset = 42;

constexpr uint16_t zip64ExtraId = 1;
constexpr std::size_t extraFieldHeadLength = 4;  // id, data size
constexpr uint32_t saturated32 = 0xFFFFFFFF;

// Walk positions are 32-bit: nothing at or beyond 4 GiB can be stepped to.
constexpr uint64_t positionLimit = UINT32_MAX;

uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}
uint64_t le64(const uint8_t* p) { return le32(p) | static_cast<uint64_t>(le32(p + 4)) << 32; }

// All `size` bytes at the 0-based `offset`, or false.
bool readExactly(ArchiveFile& file, uint64_t offset, uint8_t* buffer, std::size_t size) {
  if (offset + size > positionLimit) return false;
  file.seekTo(static_cast<uint32_t>(offset + 1));
  std::size_t count = 0;
  return file.readBytes(buffer, size, count) == 0 && count == size;
}

// The sizes and offset that a Zip64 extra field replaces, as far as the
// record saturated them; false when one it needs is not there.
bool takeZip64Fields(const std::vector<uint8_t>& extra, bool uncompressedSaturated,
                     uint64_t& compressedSize, uint64_t& localOffset) {
  std::size_t at = 0;
  while (at + extraFieldHeadLength <= extra.size()) {
    const uint16_t id = le16(&extra[at]);
    const std::size_t dataSize = le16(&extra[at + 2]);
    const std::size_t data = at + extraFieldHeadLength;
    if (dataSize > extra.size() - data) return false;
    if (id == zip64ExtraId) {
      std::size_t field = data;
      const std::size_t end = data + dataSize;
      if (uncompressedSaturated) field += 8;
      if (compressedSize == saturated32) {
        if (field + 8 > end) return false;
        compressedSize = le64(&extra[field]);
        field += 8;
      }
      if (localOffset == saturated32) {
        if (field + 8 > end) return false;
        localOffset = le64(&extra[field]);
      }
      return true;
    }
    at = data + dataSize;
  }
  return compressedSize != saturated32 && localOffset != saturated32;
}

}  // namespace

const ZipDirectoryRecord* ZipDirectory::recordAt(ArchiveFile& file, uint32_t localOffset) {
  if (state_ == State::unread) read(file);
  const auto found = std::lower_bound(
      records_.begin(), records_.end(), localOffset,
      [](const ZipDirectoryRecord& r, uint32_t offset) { return r.localOffset < offset; });
  if (found == records_.end() || found->localOffset != localOffset) return nullptr;
  return &*found;
}

bool ZipDirectory::startsThere(uint64_t offset) const {
  if (offset == directoryOffset_) return true;
  const auto found = std::lower_bound(
      records_.begin(), records_.end(), offset,
      [](const ZipDirectoryRecord& r, uint64_t wanted) { return r.localOffset < wanted; });
  return found != records_.end() && found->localOffset == offset;
}

void ZipDirectory::read(ArchiveFile& file) {
  state_ = State::missing;
  int64_t fileLength = 0;
  if (file.size(fileLength) != 0 || fileLength < static_cast<int64_t>(endLength)) return;
  const uint64_t length = std::min<uint64_t>(static_cast<uint64_t>(fileLength), positionLimit);

  // The end record: the last signature whose comment fits in the file.
  const std::size_t tailLength =
      static_cast<std::size_t>(std::min<uint64_t>(length, endLength + longestComment));
  const uint64_t tailStart = length - tailLength;
  std::vector<uint8_t> tail(tailLength);
  if (!readExactly(file, tailStart, tail.data(), tail.size())) return;
  std::size_t endAt = tailLength - endLength + 1;
  bool found = false;
  while (endAt-- > 0) {
    if (le32(&tail[endAt]) == endSignature &&
        endAt + endLength + le16(&tail[endAt + endCommentLengthOffset]) <= tailLength) {
      found = true;
      break;
    }
  }
  if (!found) return;
  const uint8_t* end = &tail[endAt];
  uint64_t endOffset = tailStart + endAt;
  uint64_t entries = le16(end + endEntriesOffset);
  uint64_t directorySize = le32(end + endDirectorySizeOffset);
  uint64_t directoryOffset = le32(end + endDirectoryOffset);

  // Zip64: the locator just before the end record leads to the real figures.
  if (endOffset >= zip64LocatorLength) {
    std::array<uint8_t, zip64LocatorLength> locator{};
    std::array<uint8_t, zip64EndLength> zip64End{};
    if (readExactly(file, endOffset - zip64LocatorLength, locator.data(), locator.size()) &&
        le32(locator.data()) == zip64LocatorSignature) {
      const uint64_t zip64EndOffset = le64(&locator[zip64LocatorEndOffset]);
      if (zip64EndOffset + zip64EndLength <= endOffset - zip64LocatorLength &&
          readExactly(file, zip64EndOffset, zip64End.data(), zip64End.size()) &&
          le32(zip64End.data()) == zip64EndSignature) {
        entries = le64(&zip64End[zip64EndEntriesOffset]);
        directorySize = le64(&zip64End[zip64EndDirectorySizeOffset]);
        directoryOffset = le64(&zip64End[zip64EndDirectoryOffset]);
        endOffset = zip64EndOffset;
      }
    }
  }
  if (directorySize > endOffset) return;
  // Some writers leave the offset saturated without Zip64 records (zip -fz
  // to a pipe); the directory then ends where the end record begins.
  std::array<uint8_t, 4> signature{};
  const auto startsRecord = [&](uint64_t offset) {
    return readExactly(file, offset, signature.data(), signature.size()) &&
           le32(signature.data()) == recordSignature;
  };
  if (directoryOffset > endOffset - directorySize || !startsRecord(directoryOffset)) {
    directoryOffset = endOffset - directorySize;
    if (!startsRecord(directoryOffset)) return;
  }

  // Every record lies inside the directory; one that does not ends the read.
  const uint64_t directoryEnd = directoryOffset + directorySize;
  records_.reserve(static_cast<std::size_t>(std::min(entries, directorySize / recordLength)));
  std::array<uint8_t, recordLength> record{};
  std::vector<uint8_t> extra;
  uint64_t at = directoryOffset;
  while (at + recordLength <= directoryEnd) {
    if (!readExactly(file, at, record.data(), record.size()) ||
        le32(record.data()) != recordSignature) {
      break;
    }
    const std::size_t nameLength = le16(&record[recordNameLengthOffset]);
    const std::size_t extraLength = le16(&record[recordExtraLengthOffset]);
    const std::size_t commentLength = le16(&record[recordCommentLengthOffset]);
    const uint64_t next = at + recordLength + nameLength + extraLength + commentLength;
    if (next > directoryEnd) break;
    uint64_t compressedSize = le32(&record[recordCompressedSizeOffset]);
    uint64_t localOffset = le32(&record[recordLocalOffsetOffset]);
    const bool uncompressedSaturated = le32(&record[recordUncompressedSizeOffset]) == saturated32;
    bool usable = true;
    if (compressedSize == saturated32 || localOffset == saturated32 || uncompressedSaturated) {
      extra.resize(extraLength);
      usable = readExactly(file, at + recordLength + nameLength, extra.data(), extra.size()) &&
               takeZip64Fields(extra, uncompressedSaturated, compressedSize, localOffset);
    }
    if (usable && localOffset < positionLimit && compressedSize < positionLimit) {
      records_.push_back(
          {static_cast<uint32_t>(localOffset), static_cast<uint32_t>(compressedSize)});
    }
    at = next;
  }
  // Writers keep the records in the order of the local headers; sorting
  // costs nothing then and makes every lookup a binary search.
  if (!std::is_sorted(records_.begin(), records_.end(),
                      [](const ZipDirectoryRecord& a, const ZipDirectoryRecord& b) {
                        return a.localOffset < b.localOffset;
                      })) {
    std::stable_sort(records_.begin(), records_.end(),
                     [](const ZipDirectoryRecord& a, const ZipDirectoryRecord& b) {
                       return a.localOffset < b.localOffset;
                     });
  }
  directoryOffset_ = static_cast<uint32_t>(directoryOffset);
  state_ = State::read;
}

}  // namespace archives
