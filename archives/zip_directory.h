#pragma once
// A ZIP archive's central directory, as far as the member walk needs it:
// where each local header lies and its member's compressed size. The walk
// asks for it only when a local header does not carry that size (data
// described after the member, Zip64), so other archives never read it; once
// asked, it is found once per open and its records read as the walk goes.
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

#include <cstddef>
#include <cstdint>
#include <vector>

#include "archives/archive_file.h"

namespace archives {

// Starts every central directory record; after a member's data descriptor
// it also tells the walk that the members have ended.
inline constexpr uint32_t zipDirectoryRecordSignature = 0x02014B50;  // "PK" 1 2

struct ZipDirectoryRecord {
  uint32_t localOffset = 0;  // 0-based
  uint32_t compressedSize = 0;
};

// Writers keep the records in the order of the local headers, so the walk
// reads them one by one beside its own reads, through a small window of
// the file; memory stays flat whatever the number of members. A record not
// found in that order (a directory in another order, a member it lacks)
// makes it read the whole directory once into a table sorted by offset.
class ZipDirectory {
 public:
  // Forgets the directory of the archive opened before.
  void reset();

  // The record of the local header at the 0-based `localOffset`; null when
  // the archive has no readable directory or it holds no such record. The
  // first call finds the directory. The walk's read-ahead and position stay.
  const ZipDirectoryRecord* recordAt(ArchiveFile& file, uint32_t localOffset);

  // Whether the local header of the record after the one found last, or
  // the directory itself, starts at the 0-based `offset`.
  bool followsThere(ArchiveFile& file, uint64_t offset);

 private:
  enum class State : uint8_t { unread, inOrder, table, missing };

  bool locate(ArchiveFile& file);
  // The record at `at` inside the directory, `at` then past it; false at
  // the directory's end or at a damaged record. `usable` is false for a
  // record whose figures cannot be walked (Zip64 field missing, beyond
  // 4 GiB).
  bool readRecord(ArchiveFile& file, uint64_t& at, ZipDirectoryRecord& record, bool& usable);
  // The `size` bytes at `offset` through the window; null when the file
  // holds fewer.
  const uint8_t* bytesAt(ArchiveFile& file, uint64_t offset, std::size_t size);
  // The next usable record in directory order into `record`.
  bool nextInOrder(ArchiveFile& file, ZipDirectoryRecord& record);
  void buildTable(ArchiveFile& file);

  State state_ = State::unread;
  uint64_t directoryOffset_ = 0;
  uint64_t directoryEnd_ = 0;

  // In order: the record found last, and the one after it once looked at.
  uint64_t nextRecordAt_ = 0;
  ZipDirectoryRecord current_;
  bool haveCurrent_ = false;
  ZipDirectoryRecord following_;
  bool haveFollowing_ = false;
  bool followingIsEnd_ = false;

  // As a table: every usable record by local offset, and the index of the
  // one found last (none: all bits set).
  std::vector<ZipDirectoryRecord> table_;
  std::size_t last_ = static_cast<std::size_t>(-1);

  std::vector<uint8_t> window_;
  uint64_t windowStart_ = 0;
  std::size_t windowLength_ = 0;
};

}  // namespace archives
