#include <algorithm>

#include "archives/byte_source.h"
#include "dos/file.h"

namespace archives {
namespace {

class DosFileSource final : public ByteSource {
 public:
  explicit DosFileSource(dos::File file) : file_(std::move(file)) {}

  int readAt(int64_t offset, char* buffer, std::size_t size, std::size_t& got) override {
    got = 0;
    // Nothing lies at or past an end this open file was told of: the host
    // would only tell it again.
    std::size_t wanted = size;
    if (end_ >= 0) {
      if (offset >= end_) return 0;
      wanted = std::min(size, static_cast<std::size_t>(end_ - offset));
    }
    // At its offset, so that a jump costs no seek of its own.
    if (const int status = dos::readFileAt(file_, offset, buffer, wanted, got); status != 0) {
      got = 0;
      return status;
    }
    // The read goes on until the host says the end, so short means there.
    if (got < wanted) end_ = offset + static_cast<int64_t>(got);
    return 0;
  }

  int size(int64_t& bytes) override { return dos::fileSize(file_, bytes); }

 private:
  dos::File file_;
  int64_t end_ = -1;  // where a read was told the file ends; -1 before
};

}  // namespace

int DosFiles::open(std::string_view name, std::unique_ptr<ByteSource>& source) {
  dos::File file;
  if (const int status = dos::openForReading(lookup_, name, file); status != 0) return status;
  source = std::make_unique<DosFileSource>(std::move(file));
  return 0;
}

}  // namespace archives
