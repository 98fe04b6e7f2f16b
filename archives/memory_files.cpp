/*
 * Serves byte strings held in memory as readable files: put stores one under a name, and open
 * hands out a source that shares the stored bytes instead of copying them.
 */
#include <algorithm>
#include <cstring>

#include "archives/byte_source.h"
#include "dos/file.h"

namespace archives {
namespace {

class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::shared_ptr<const std::string> bytes) : bytes_(std::move(bytes)) {}

  int readAt(int64_t offset, char* buffer, std::size_t size, std::size_t& got) override {
    got = 0;
    // An offset outside the data is no error: it returns 0 with got 0. Near the end the read is
    // shortened: 8 bytes asked at offset 6 of 10 give 4.
    if (offset < 0 || static_cast<uint64_t>(offset) >= bytes_->size()) return 0;
    const auto start = static_cast<std::size_t>(offset);
    got = std::min(size, bytes_->size() - start);
    std::memcpy(buffer, bytes_->data() + start, got);
    return 0;
  }

  int size(int64_t& bytes) override {
    bytes = static_cast<int64_t>(bytes_->size());
    return 0;
  }

 private:
  std::shared_ptr<const std::string> bytes_;
};

}  // namespace

void MemoryFiles::put(std::string name, std::string bytes) {
  // Replacing a name leaves sources already open on their old bytes, which they co-own.
  files_[std::move(name)] = std::make_shared<const std::string>(std::move(bytes));
}

int MemoryFiles::open(std::string_view name, std::unique_ptr<ByteSource>& source) {
  const auto found = files_.find(name);
  if (found == files_.end()) return dos::codes::fileNotFound;
  source = std::make_unique<MemorySource>(found->second);
  return 0;
}

}  // namespace archives
