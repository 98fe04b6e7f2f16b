#include "archives/zip_directory.h"

#include <algorithm>

#include "archives/zip_records.h"

namespace archives {
namespace {

// Walk positions are 32-bit: nothing at or beyond 4 GiB can be stepped to.
constexpr uint64_t positionLimit = UINT32_MAX;

constexpr std::size_t windowSize = 64 * 1024;

// The archive's bytes read beside the walk, through a window of the file.
class Window {
 public:
  explicit Window(ArchiveFile& file) : file_(file) {}

  // The `size` bytes at `offset`; null when the file holds fewer.
  const uint8_t* bytesAt(uint64_t offset, std::size_t size) {
    // Offsets come from the archive: every sum is checked before it is formed.
    if (offset >= start_ && size <= length_ && offset - start_ <= length_ - size) {
      return bytes_.data() + (offset - start_);
    }
    if (offset > positionLimit || size > positionLimit - offset) return nullptr;
    if (bytes_.size() < std::max(size, windowSize)) bytes_.resize(std::max(size, windowSize));
    start_ = offset;
    length_ = 0;
    std::size_t count = 0;
    const int status =
        file_.readAside(static_cast<int64_t>(offset), bytes_.data(), bytes_.size(), count);
    if (status > 0) return nullptr;  // a read error; -1 is a short read at the end
    length_ = count;
    return count >= size ? bytes_.data() : nullptr;
  }

 private:
  ArchiveFile& file_;
  std::vector<uint8_t> bytes_;
  uint64_t start_ = 0;
  std::size_t length_ = 0;
};

struct Extent {
  uint64_t offset = 0;
  uint64_t end = 0;
  uint64_t entries = 0;  // as stated
};

// Where the directory lies, by the end records.
bool locate(Window& window, uint64_t fileLength, Extent& extent) {
  const auto read = [&](uint64_t offset, std::size_t size) { return window.bytesAt(offset, size); };
  zip::EndRecord end;
  uint64_t endOffset = 0;
  if (!zip::locateEndRecord(read, std::min(fileLength, positionLimit), endOffset, end)) {
    return false;
  }
  // A Zip64 locator that leads nowhere is passed over.
  uint64_t zip64Offset = 0;
  if (zip::readZip64End(read, endOffset, end, zip64Offset) == zip::Zip64End::taken) {
    endOffset = zip64Offset;
  }
  if (end.directorySize > endOffset) return false;
  // Some writers leave the offset saturated without Zip64 records (zip -fz
  // to a pipe); the directory then ends where the end record begins.
  const auto startsRecord = [&](uint64_t offset) {
    const uint8_t* signature = window.bytesAt(offset, 4);
    return signature != nullptr && littleEndian32(signature) == zip::centralRecordSignature;
  };
  uint64_t directoryOffset = end.directoryOffset;
  if (directoryOffset > endOffset - end.directorySize || !startsRecord(directoryOffset)) {
    directoryOffset = endOffset - end.directorySize;
    if (!startsRecord(directoryOffset)) return false;
  }
  extent = {directoryOffset, directoryOffset + end.directorySize, end.entries};
  return true;
}

}  // namespace

void ZipDirectory::read(ArchiveFile& file) {
  read_ = true;
  int64_t fileLength = 0;
  Window window(file);
  Extent extent;
  if (file.size(fileLength) != 0 || fileLength < 0 ||
      !locate(window, static_cast<uint64_t>(fileLength), extent)) {
    return;
  }
  directoryOffset_ = extent.offset;
  // Sized once, but never past what the directory's bytes can hold: pages
  // reserved and not filled cost no memory.
  table_.reserve(static_cast<std::size_t>(
      std::min(extent.entries, (extent.end - extent.offset) / zip::centralRecordLength)));
  for (uint64_t at = extent.offset; extent.end - at >= zip::centralRecordLength;) {
    zip::CentralRecord record;
    if (!zip::decodeCentralRecord(window.bytesAt(at, zip::centralRecordLength),
                                  zip::centralRecordLength, record) ||
        record.length() > extent.end - at) {
      break;  // the directory's end, or a damaged record
    }
    const uint8_t* extra = record.pending == 0
                               ? nullptr
                               : window.bytesAt(at + record.extraOffset(), record.extraLength);
    at += record.length();
    // Left out: a record whose figures cannot be walked (Zip64 field
    // missing, beyond 4 GiB).
    if (record.pending != 0 &&
        (extra == nullptr || !zip::takeZip64Figures(extra, record.extraLength, record) ||
         (record.pending & (zip::pendingCompressedSize | zip::pendingLocalOffset)) != 0)) {
      continue;
    }
    if (record.localOffset >= positionLimit || record.compressedSize >= positionLimit) continue;
    table_.push_back(
        {static_cast<uint32_t>(record.localOffset), static_cast<uint32_t>(record.compressedSize)});
  }
  const auto byOffset = [](const auto& a, const auto& b) { return a.localOffset < b.localOffset; };
  if (!std::is_sorted(table_.begin(), table_.end(), byOffset)) {
    std::stable_sort(table_.begin(), table_.end(), byOffset);
  }
}

std::size_t ZipDirectory::indexOf(uint64_t localOffset) const {
  // The record after the last one found is the likely one.
  if (last_ + 1 < table_.size() && table_[last_ + 1].localOffset == localOffset) return last_ + 1;
  const auto found = std::lower_bound(
      table_.begin(), table_.end(), localOffset,
      [](const ZipDirectoryRecord& r, uint64_t offset) { return r.localOffset < offset; });
  if (found == table_.end() || found->localOffset != localOffset) return none;
  return static_cast<std::size_t>(found - table_.begin());
}

const ZipDirectoryRecord* ZipDirectory::recordAt(ArchiveFile& file, uint32_t localOffset) {
  if (!read_) read(file);
  const std::size_t index = indexOf(localOffset);
  if (index == none) return nullptr;
  last_ = index;
  return &table_[index];
}

bool ZipDirectory::followsThere(uint64_t offset) const {
  return offset == directoryOffset_ || indexOf(offset) != none;
}

}  // namespace archives
