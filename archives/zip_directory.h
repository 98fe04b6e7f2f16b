#pragma once
// A ZIP archive's central directory, as far as the member walk needs it:
// where each local header lies and its member's compressed size. The walk
// asks for it only when a local header does not carry that size (data
// described after the member, Zip64), so other archives never read it; once
// asked, it is read whole, once per open.
//
// End of central directory record (at the end of the file, before a comment
// of up to 65535 bytes):
//   offset  width  field
//   0       4      signature "PK" 5 6
//   4       6      disk numbers, entries on this disk (not read)
//   10      2      entries in the directory
//   12      4      size of the directory
//   16      4      offset of the directory (0xFFFFFFFF: see Zip64)
//   20      2      comment length
//
// Zip64 end of central directory locator (the 20 bytes just before the end
// record, when present):
//   0       4      signature "PK" 6 7
//   4       4      disk (not read)
//   8       8      offset of the Zip64 end record
//   16      4      disks (not read)
//
// Zip64 end of central directory record:
//   0       4      signature "PK" 6 6
//   4       28     record size, versions, disk numbers, entries on disk
//   32      8      entries in the directory
//   40      8      size of the directory
//   48      8      offset of the directory
//
// Central directory record:
//   0       4      signature "PK" 1 2
//   4       16     versions, flags, method, time, date, CRC (not read)
//   20      4      compressed size (0xFFFFFFFF: in the Zip64 extra field)
//   24      4      uncompressed size (0xFFFFFFFF: in the Zip64 extra field)
//   28      2      name length n
//   30      2      extra field length m
//   32      2      comment length k
//   34      8      disk, attributes (not read)
//   42      4      offset of the local header (0xFFFFFFFF: Zip64 extra)
//   46      n+m+k  name, extra field, comment
//
// Zip64 extra field (id 1): the 8-byte uncompressed size, compressed size
// and local header offset, each present only when its 4-byte field above
// holds 0xFFFFFFFF, in that order.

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
  void reset() {
    state_ = State::unread;
    records_.clear();
  }

  // The record of the local header at the 0-based `localOffset`; null when
  // the archive has no readable directory or it holds no such record. The
  // first call reads the directory; the file's position is left anywhere.
  const ZipDirectoryRecord* recordAt(ArchiveFile& file, uint32_t localOffset);

  // Whether a record's local header or the directory itself starts at the
  // 0-based `offset`.
  bool startsThere(uint64_t offset) const;

  // Whether the directory has been read and found (for tests and bench).
  bool isRead() const { return state_ == State::read; }

 private:
  enum class State : uint8_t { unread, read, missing };

  void read(ArchiveFile& file);

  State state_ = State::unread;
  std::vector<ZipDirectoryRecord> records_;  // by local offset
  uint32_t directoryOffset_ = 0;
};

}  // namespace archives
