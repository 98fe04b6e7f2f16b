#pragma once
// Where the catalogue's archive bytes come from. The program reads host
// files through dos/ (DosFiles); the fuzz target and a few unit tests hand
// in bytes held in memory (MemoryFiles). Statuses are DOS codes, 0 success.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace dos {
class EntryLookup;
}  // namespace dos

namespace archives {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Up to `size` bytes at the 0-based `offset`; `got` < size only at the
  // end of the file. A failed read reports its code with `got` 0.
  virtual int readAt(int64_t offset, char* buffer, std::size_t size, std::size_t& got) = 0;
  // The file's length in bytes.
  virtual int size(int64_t& bytes) = 0;
};

class FileOpener {
 public:
  virtual ~FileOpener() = default;
  // Opens `name` for reading; on failure `source` stays empty.
  virtual int open(std::string_view name, std::unique_ptr<ByteSource>& source) = 0;
};

// Host files through the DOS file services.
class DosFiles final : public FileOpener {
 public:
  explicit DosFiles(dos::EntryLookup& lookup) : lookup_(lookup) {}
  int open(std::string_view name, std::unique_ptr<ByteSource>& source) override;

 private:
  dos::EntryLookup& lookup_;
};

// Files held in memory under exact names. An open takes the content of that
// moment, so a later `put` shows at the next open, as with a file on disk.
class MemoryFiles final : public FileOpener {
 public:
  void put(std::string name, std::string bytes);
  int open(std::string_view name, std::unique_ptr<ByteSource>& source) override;

 private:
  std::map<std::string, std::shared_ptr<const std::string>, std::less<>> files_;
};

}  // namespace archives
