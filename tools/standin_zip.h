#pragma once
// The central directory of a zip archive, read with every field bounded by
// the file, and member lookup by DOS name.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/standin_file.h"

namespace standin {

struct ZipMember {
  std::string name;  // as stored, raw bytes
  uint16_t flags = 0;
  uint16_t method = 0;
  uint32_t crc = 0;
  uint64_t compressedSize = 0;
  uint64_t size = 0;         // uncompressed
  uint64_t localOffset = 0;  // of the local header, in the file
  // The member's record in `ZipDirectory::central`, and where in it the
  // local header offset lies (4 bytes, or 8 inside a Zip64 field).
  std::size_t recordStart = 0;
  std::size_t recordLength = 0;
  std::size_t offsetField = 0;
  bool offsetIs64 = false;
};

struct ZipDirectory {
  std::vector<ZipMember> members;  // in central directory order
  std::string central;             // the central directory's bytes
  uint64_t centralStart = 0;       // in the file
  std::string comment;             // of the end record
};

// Reads the central directory of `file` (Zip64 end records and sizes
// included). False, with `problem`, for anything not a sound zip archive.
bool readDirectory(const InputFile& file, ZipDirectory& directory, std::string& problem);

// The stored name as written wins ("\" and "/" counting as one separator);
// otherwise the first equal ignoring letter case. A member stored under a
// directory ("DOCS/FILE_ID.DIZ") is another name.
std::optional<std::size_t> findMember(const ZipDirectory& directory, const std::string& name);

// The part of a stored name after its last separator.
std::string baseName(const std::string& stored);

}  // namespace standin
