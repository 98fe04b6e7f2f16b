#include "archives/archive_file.h"

#include <algorithm>
#include <cstring>

namespace archives {
namespace {
constexpr std::size_t systemNameLimit = 79;
}  // namespace

std::string_view systemName(std::string_view name) {
  name = name.substr(0, name.find('\0'));
  return name.substr(0, systemNameLimit);
}

bool fileExists(FileOpener& files, std::string_view name) {
  if (name.empty()) return false;
  std::unique_ptr<ByteSource> source;
  return files.open(systemName(name), source) == 0;
}

int ArchiveFile::open(FileOpener& files, std::string_view name) {
  std::unique_ptr<ByteSource> source;
  if (const int status = files.open(systemName(name), source); status != 0) return status;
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

int ArchiveFile::readBytes(uint8_t* buffer, std::size_t size, std::size_t& count) {
  count = 0;
  if (size == 0) return 0;
  if (source_ == nullptr || offset_ < 0) return -1;
  if (size > readAhead_.size()) {
    char* target = reinterpret_cast<char*>(buffer);
    if (const int status = source_->readAt(offset_, target, size, count); status != 0) {
      count = 0;
      return status;
    }
    offset_ += static_cast<int64_t>(count);
    return count == size ? 0 : -1;
  }
  const bool buffered =
      offset_ >= bufferStart_ &&
      offset_ + static_cast<int64_t>(size) <= bufferStart_ + static_cast<int64_t>(bufferLength_);
  if (!buffered) {
    bufferStart_ = offset_;
    bufferLength_ = 0;
    std::size_t got = 0;
    const int status = source_->readAt(offset_, readAhead_.data(), readAhead_.size(), got);
    if (status != 0) return status;
    bufferLength_ = got;
  }
  const auto skip = static_cast<std::size_t>(offset_ - bufferStart_);
  count = std::min(size, bufferLength_ > skip ? bufferLength_ - skip : 0);
  std::memcpy(buffer, readAhead_.data() + skip, count);
  offset_ += static_cast<int64_t>(count);
  return count == size ? 0 : -1;
}

void ArchiveFile::seekTo(uint32_t position) { offset_ = static_cast<int64_t>(position) - 1; }

uint32_t ArchiveFile::currentPosition() const { return static_cast<uint32_t>(offset_ + 1); }

}  // namespace archives
