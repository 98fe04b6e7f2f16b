#pragma once
// The catalogue's archive file layer: an archive opened for reading, read in
// blocks at a 1-based position. Reads are served from a read-ahead buffer,
// so the walk's 128-byte header reads cost no system call while they fall
// inside it; each open starts with an empty buffer, so a file that changed
// since the last walk is read afresh.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "archives/byte_source.h"

namespace archives {

// The name as handed to the system: ended by a NUL byte, cut to 79 characters.
std::string_view systemName(std::string_view name);

// False for an empty name; otherwise whether the file opens for reading.
bool fileExists(FileOpener& files, std::string_view name);

class ArchiveFile {
 public:
  static constexpr std::size_t readAheadSize = 64 * 1024;

  // 0, or the system's code with nothing opened.
  int open(FileOpener& files, std::string_view name);
  bool isOpen() const { return source_ != nullptr; }
  void close();

  // Reads up to `size` bytes at the current position into the start of
  // `buffer`; bytes not read into stay as they were. Status 0 when all
  // came, -1 when fewer came (none included), the system's code with
  // `count` 0 when the read failed.
  int readBytes(uint8_t* buffer, std::size_t size, std::size_t& count) {
    // The walk's case: the bytes are already in the read-ahead buffer.
    if (size != 0 && offset_ >= bufferStart_ &&
        offset_ + static_cast<int64_t>(size) <=
            bufferStart_ + static_cast<int64_t>(bufferLength_)) {
      std::memcpy(buffer, readAhead_.data() + (offset_ - bufferStart_), size);
      offset_ += static_cast<int64_t>(size);
      count = size;
      return 0;
    }
    return readUnbuffered(buffer, size, count);
  }

  // Positions count from 1. A seek never fails: a position beyond the end
  // (or 0, before the first byte) shows up as a read that yields nothing.
  void seekTo(uint32_t position) { offset_ = static_cast<int64_t>(position) - 1; }
  uint32_t currentPosition() const { return static_cast<uint32_t>(offset_ + 1); }

  // Up to `size` bytes at the 0-based `offset`, read beside the walk: the
  // read-ahead buffer and the position stay as they are. Status as
  // readBytes.
  int readAside(int64_t offset, uint8_t* buffer, std::size_t size, std::size_t& count);

  // The file's length in bytes; 0, or the system's code.
  int size(int64_t& bytes) {
    bytes = 0;
    return source_ == nullptr ? -1 : source_->size(bytes);
  }

 private:
  int readUnbuffered(uint8_t* buffer, std::size_t size, std::size_t& count);

  std::unique_ptr<ByteSource> source_;
  std::vector<char> readAhead_;
  int64_t offset_ = 0;  // 0-based; -1 for position 0
  int64_t bufferStart_ = 0;
  std::size_t bufferLength_ = 0;
};

}  // namespace archives
