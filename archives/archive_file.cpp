/*
 * Opens an archive through a FileOpener and serves the reads that the inline readBytes cannot
 * satisfy from its buffer. Such a read refills the buffer from the current position or, when
 * larger than the buffer, goes straight to the source. The 0-based offset_ advances by the bytes
 * delivered, on short reads too.
 */
#include "archives/archive_file.h"

#include <algorithm>
#include <cstring>

namespace archives {
namespace {
constexpr std::size_t systemNameLimit = 79;
}  // namespace

std::string_view systemName(std::string_view name) {
  return name.substr(0, std::min(name.find('\0'), systemNameLimit));
}

bool fileExists(FileOpener& files, std::string_view name) {
  if (name.empty()) return false;
  std::unique_ptr<ByteSource> source;
  return files.open(systemName(name), source) == 0;
}

int ArchiveFile::open(FileOpener& files, std::string_view name) {
  std::unique_ptr<ByteSource> source;
  if (const int status = files.open(systemName(name), source); status != 0) return status;
  // Reached only after success: a failed open leaves the former source, buffer and position
  // untouched.
  source_ = std::move(source);
  readAhead_.resize(readAheadSize);
  offset_ = 0;
  bufferStart_ = 0;
  bufferLength_ = 0;
  return 0;
}

void ArchiveFile::close() {
  source_.reset();
  bufferLength_ = 0;
}

int ArchiveFile::readAside(int64_t offset, uint8_t* buffer, std::size_t size, std::size_t& count) {
  count = 0;
  if (size == 0) return 0;
  if (source_ == nullptr || offset < 0) return -1;
  if (const int status = source_->readAt(offset, reinterpret_cast<char*>(buffer), size, count);
      status != 0) {
    return status;
  }
  return count == size ? 0 : -1;
}

int ArchiveFile::readUnbuffered(uint8_t* buffer, std::size_t size, std::size_t& count) {
  count = 0;
  if (size == 0) return 0;
  if (source_ == nullptr || offset_ < 0) return -1;
  if (size > readAhead_.size()) {
    const int status = readAside(offset_, buffer, size, count);
    offset_ += static_cast<int64_t>(count);
    return status;
  }
  // Not all in the buffer: refill it from the current position.
  bufferStart_ = offset_;
  // Emptied before the read, so that after a failure readBytes finds no stale bytes to serve.
  bufferLength_ = 0;
  std::size_t got = 0;
  const int status = source_->readAt(offset_, readAhead_.data(), readAhead_.size(), got);
  if (status != 0) return status;
  bufferLength_ = got;
  // With 3 bytes left and 6 asked for, count is 3, the offset moves by 3 and the status is -1.
  count = std::min(size, bufferLength_);
  std::memcpy(buffer, readAhead_.data(), count);
  offset_ += static_cast<int64_t>(count);
  return count == size ? 0 : -1;
}

}  // namespace archives
