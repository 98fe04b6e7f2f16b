#include "archives/zip_directory.h"

#include <algorithm>

#include "archives/little_endian.h"

namespace archives {
namespace {

constexpr uint32_t endSignature = 0x06054B50;           // "PK" 5 6
constexpr uint32_t zip64LocatorSignature = 0x07064B50;  // "PK" 6 7
constexpr uint32_t zip64EndSignature = 0x06064B50;      // "PK" 6 6

constexpr std::size_t endLength = 22;
constexpr std::size_t longestComment = 65535;
constexpr std::size_t endDirectorySizeOffset = 12;
constexpr std::size_t endDirectoryOffset = 16;
constexpr std::size_t endCommentLengthOffset = 20;

constexpr std::size_t zip64LocatorLength = 20;
constexpr std::size_t zip64LocatorEndOffset = 8;
constexpr std::size_t zip64EndLength = 56;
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

constexpr std::size_t windowSize = 64 * 1024;
constexpr std::size_t shortTail = 4096;  // archives without a long comment

// The sizes and offset that a Zip64 extra field replaces, as far as the
// record saturated them; false when one it needs is not there.
bool takeZip64Fields(const uint8_t* extra, std::size_t length, bool uncompressedSaturated,
                     uint64_t& compressedSize, uint64_t& localOffset) {
  std::size_t at = 0;
  while (at + extraFieldHeadLength <= length) {
    const uint16_t id = littleEndian16(extra + at);
    const std::size_t dataSize = littleEndian16(extra + at + 2);
    const std::size_t data = at + extraFieldHeadLength;
    if (dataSize > length - data) return false;
    if (id == zip64ExtraId) {
      std::size_t field = data;
      const std::size_t end = data + dataSize;
      if (uncompressedSaturated) field += 8;
      if (compressedSize == saturated32) {
        if (field + 8 > end) return false;
        compressedSize = littleEndian64(extra + field);
        field += 8;
      }
      if (localOffset == saturated32) {
        if (field + 8 > end) return false;
        localOffset = littleEndian64(extra + field);
      }
      return true;
    }
    at = data + dataSize;
  }
  return compressedSize != saturated32 && localOffset != saturated32;
}

bool byLocalOffset(const ZipDirectoryRecord& a, const ZipDirectoryRecord& b) {
  return a.localOffset < b.localOffset;
}

}  // namespace

void ZipDirectory::reset() {
  state_ = State::unread;
  haveCurrent_ = false;
  haveFollowing_ = false;
  followingIsEnd_ = false;
  table_.clear();
  table_.shrink_to_fit();
  last_ = static_cast<std::size_t>(-1);
  windowLength_ = 0;
}

const uint8_t* ZipDirectory::bytesAt(ArchiveFile& file, uint64_t offset, std::size_t size) {
  // Offsets come from the archive: every sum is checked before it is formed.
  if (offset >= windowStart_ && size <= windowLength_ &&
      offset - windowStart_ <= windowLength_ - size) {
    return window_.data() + (offset - windowStart_);
  }
  if (offset > positionLimit || size > positionLimit - offset) return nullptr;
  if (window_.size() < std::max(size, windowSize)) window_.resize(std::max(size, windowSize));
  windowStart_ = offset;
  windowLength_ = 0;
  std::size_t count = 0;
  const int status =
      file.readAside(static_cast<int64_t>(offset), window_.data(), window_.size(), count);
  if (status > 0) return nullptr;  // a read error; -1 is a short read at the end
  windowLength_ = count;
  return count >= size ? window_.data() : nullptr;
}

bool ZipDirectory::locate(ArchiveFile& file) {
  int64_t fileLength = 0;
  if (file.size(fileLength) != 0 || fileLength < static_cast<int64_t>(endLength)) return false;
  const uint64_t length = std::min<uint64_t>(static_cast<uint64_t>(fileLength), positionLimit);

  // The end record: the last signature whose comment fits in the file. The
  // last 4 KiB first; the whole reach of a comment only when it is not there.
  const std::size_t longest =
      static_cast<std::size_t>(std::min<uint64_t>(length, endLength + longestComment));
  uint64_t endOffset = 0;
  bool found = false;
  for (const std::size_t tailLength : {std::min(longest, shortTail), longest}) {
    const uint64_t tailStart = length - tailLength;
    const uint8_t* tail = bytesAt(file, tailStart, tailLength);
    if (tail == nullptr) return false;
    for (std::size_t at = tailLength - endLength + 1; at-- > 0;) {
      if (littleEndian32(tail + at) == endSignature &&
          at + endLength + littleEndian16(tail + at + endCommentLengthOffset) <= tailLength) {
        endOffset = tailStart + at;
        found = true;
        break;
      }
    }
    if (found || tailLength == longest) break;
  }
  if (!found) return false;
  const uint8_t* end = bytesAt(file, endOffset, endLength);
  if (end == nullptr) return false;
  uint64_t directorySize = littleEndian32(end + endDirectorySizeOffset);
  uint64_t directoryOffset = littleEndian32(end + endDirectoryOffset);

  // Zip64: the locator just before the end record leads to the real figures.
  if (endOffset >= zip64LocatorLength) {
    const uint8_t* locator = bytesAt(file, endOffset - zip64LocatorLength, zip64LocatorLength);
    if (locator != nullptr && littleEndian32(locator) == zip64LocatorSignature) {
      const uint64_t zip64EndOffset = littleEndian64(locator + zip64LocatorEndOffset);
      const uint64_t zip64EndLimit = endOffset - zip64LocatorLength;
      const uint8_t* zip64End =
          zip64EndLimit >= zip64EndLength && zip64EndOffset <= zip64EndLimit - zip64EndLength
              ? bytesAt(file, zip64EndOffset, zip64EndLength)
              : nullptr;
      if (zip64End != nullptr && littleEndian32(zip64End) == zip64EndSignature) {
        directorySize = littleEndian64(zip64End + zip64EndDirectorySizeOffset);
        directoryOffset = littleEndian64(zip64End + zip64EndDirectoryOffset);
        endOffset = zip64EndOffset;
      }
    }
  }
  if (directorySize > endOffset) return false;
  // Some writers leave the offset saturated without Zip64 records (zip -fz
  // to a pipe); the directory then ends where the end record begins.
  const auto startsRecord = [&](uint64_t offset) {
    const uint8_t* signature = bytesAt(file, offset, 4);
    return signature != nullptr && littleEndian32(signature) == zipDirectoryRecordSignature;
  };
  if (directoryOffset > endOffset - directorySize || !startsRecord(directoryOffset)) {
    directoryOffset = endOffset - directorySize;
    if (!startsRecord(directoryOffset)) return false;
  }
  directoryOffset_ = directoryOffset;
  directoryEnd_ = directoryOffset + directorySize;
  nextRecordAt_ = directoryOffset;
  return true;
}

bool ZipDirectory::readRecord(ArchiveFile& file, uint64_t& at, ZipDirectoryRecord& record,
                              bool& usable) {
  if (at + recordLength > directoryEnd_) return false;
  const uint8_t* fixed = bytesAt(file, at, recordLength);
  if (fixed == nullptr || littleEndian32(fixed) != zipDirectoryRecordSignature) return false;
  const std::size_t nameLength = littleEndian16(fixed + recordNameLengthOffset);
  const std::size_t extraLength = littleEndian16(fixed + recordExtraLengthOffset);
  const std::size_t commentLength = littleEndian16(fixed + recordCommentLengthOffset);
  const uint64_t next = at + recordLength + nameLength + extraLength + commentLength;
  if (next > directoryEnd_) return false;
  uint64_t compressedSize = littleEndian32(fixed + recordCompressedSizeOffset);
  uint64_t localOffset = littleEndian32(fixed + recordLocalOffsetOffset);
  const bool uncompressedSaturated =
      littleEndian32(fixed + recordUncompressedSizeOffset) == saturated32;
  usable = true;
  if (compressedSize == saturated32 || localOffset == saturated32 || uncompressedSaturated) {
    const uint8_t* extra = bytesAt(file, at + recordLength + nameLength, extraLength);
    usable = extra != nullptr && takeZip64Fields(extra, extraLength, uncompressedSaturated,
                                                 compressedSize, localOffset);
  }
  usable = usable && localOffset < positionLimit && compressedSize < positionLimit;
  record = {static_cast<uint32_t>(localOffset), static_cast<uint32_t>(compressedSize)};
  at = next;
  return true;
}

bool ZipDirectory::nextInOrder(ArchiveFile& file, ZipDirectoryRecord& record) {
  bool usable = false;
  while (readRecord(file, nextRecordAt_, record, usable)) {
    if (usable) return true;
  }
  return false;
}

void ZipDirectory::buildTable(ArchiveFile& file) {
  state_ = State::table;
  ZipDirectoryRecord record;
  bool usable = false;
  uint64_t at = directoryOffset_;
  while (readRecord(file, at, record, usable)) {
    if (usable) table_.push_back(record);
  }
  if (!std::is_sorted(table_.begin(), table_.end(), byLocalOffset)) {
    std::stable_sort(table_.begin(), table_.end(), byLocalOffset);
  }
  last_ = static_cast<std::size_t>(-1);
}

const ZipDirectoryRecord* ZipDirectory::recordAt(ArchiveFile& file, uint32_t localOffset) {
  if (state_ == State::unread) state_ = locate(file) ? State::inOrder : State::missing;
  if (state_ == State::missing) return nullptr;
  if (state_ == State::inOrder) {
    if (haveCurrent_ && current_.localOffset == localOffset) return &current_;
    // Records of members walked without the directory come first.
    ZipDirectoryRecord candidate = following_;
    bool have = haveFollowing_;
    if (!have && !followingIsEnd_) have = nextInOrder(file, candidate);
    haveFollowing_ = false;
    followingIsEnd_ = false;
    while (have && candidate.localOffset < localOffset) have = nextInOrder(file, candidate);
    if (have && candidate.localOffset == localOffset) {
      current_ = candidate;
      haveCurrent_ = true;
      return &current_;
    }
    buildTable(file);
  }
  // As a table: the record after the last one found is the likely one.
  if (last_ + 1 < table_.size() && table_[last_ + 1].localOffset == localOffset) {
    return &table_[++last_];
  }
  const auto found = std::lower_bound(
      table_.begin(), table_.end(), localOffset,
      [](const ZipDirectoryRecord& r, uint32_t offset) { return r.localOffset < offset; });
  if (found == table_.end() || found->localOffset != localOffset) return nullptr;
  last_ = static_cast<std::size_t>(found - table_.begin());
  return &*found;
}

bool ZipDirectory::followsThere(ArchiveFile& file, uint64_t offset) {
  if (offset == directoryOffset_) return true;
  if (state_ == State::inOrder) {
    if (!haveFollowing_ && !followingIsEnd_) {
      haveFollowing_ = nextInOrder(file, following_);
      followingIsEnd_ = !haveFollowing_;
    }
    return haveFollowing_ && following_.localOffset == offset;
  }
  if (state_ != State::table) return false;
  if (last_ + 1 < table_.size() && table_[last_ + 1].localOffset == offset) return true;
  const auto found = std::lower_bound(
      table_.begin(), table_.end(), offset,
      [](const ZipDirectoryRecord& r, uint64_t wanted) { return r.localOffset < wanted; });
  return found != table_.end() && found->localOffset == offset;
}

}  // namespace archives
