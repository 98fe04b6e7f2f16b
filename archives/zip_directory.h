#pragma once
// A ZIP archive's central directory, as far as the member walk needs it:
// where each local header lies and its member's compressed size. The walk
// asks for it only when a local header does not carry that size (data
// described after the member, Zip64), so other archives never read it; once
// asked, it is read whole, once per open, into a table sorted by the local
// headers' offsets, 8 bytes a member, whatever order the writer kept. The
// records themselves are decoded by zip_records.h.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "archives/archive_file.h"

namespace archives {

struct ZipDirectoryRecord {
  uint32_t localOffset = 0;  // 0-based
  uint32_t compressedSize = 0;
};

class ZipDirectory {
 public:
  // Forgets the directory of the archive opened before.
  void reset() { *this = ZipDirectory(); }

  // The record of the local header at the 0-based `localOffset`; null when
  // the archive has no readable directory or it holds no such record. The
  // first call reads the directory. The walk's read-ahead and position stay.
  const ZipDirectoryRecord* recordAt(ArchiveFile& file, uint32_t localOffset);

  // Whether a local header the directory lists, or the directory itself,
  // starts at the 0-based `offset`.
  bool followsThere(uint64_t offset) const;

 private:
  static constexpr std::size_t none = static_cast<std::size_t>(-1);

  void read(ArchiveFile& file);
  // The first record of the local header at `localOffset`, or `none`.
  std::size_t indexOf(uint64_t localOffset) const;

  bool read_ = false;
  uint64_t directoryOffset_ = 0;
  // Every record the walk can use, by local offset (records of one offset
  // in the directory's order), and the index of the one found last.
  std::vector<ZipDirectoryRecord> table_;
  std::size_t last_ = none;
};

}  // namespace archives
