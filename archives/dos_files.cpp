#include "archives/byte_source.h"
#include "dos/file.h"

namespace archives {
namespace {

class DosFileSource final : public ByteSource {
 public:
  explicit DosFileSource(dos::File file) : file_(std::move(file)) {}

  int readAt(int64_t offset, char* buffer, std::size_t size, std::size_t& got) override {
    got = 0;
    // The file's own position follows sequential reads; seek only on a jump.
    if (offset != position_) {
      if (const int status = dos::seekFile(file_, offset); status != 0) {
        position_ = -1;
        return status;
      }
      position_ = offset;
    }
    // One read fills the buffer or reaches the end; asking again there would
    // only be told the end once more.
    if (const int status = dos::readFile(file_, buffer, size, got); status != 0) {
      position_ = -1;
      got = 0;
      return status;
    }
    position_ += static_cast<int64_t>(got);
    return 0;
  }

  int size(int64_t& bytes) override { return dos::fileSize(file_, bytes); }

 private:
  dos::File file_;
  int64_t position_ = 0;
};

}  // namespace

int DosFiles::open(std::string_view name, std::unique_ptr<ByteSource>& source) {
  dos::File file;
  if (const int status = dos::openForReading(name, file); status != 0) return status;
  source = std::make_unique<DosFileSource>(std::move(file));
  return 0;
}

}  // namespace archives
