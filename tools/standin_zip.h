#pragma once
// The central directory of a zip archive, read with every field bounded by
// the file, and member lookup by DOS name.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "archives/zip_records.h"
#include "tools/standin_file.h"

namespace standin {

// A member's central record, as decoded, with what a rewrite copies.
struct ZipMember : archives::zip::CentralRecord {
  std::string name;             // as stored, raw bytes
  std::size_t recordStart = 0;  // in `CentralDirectory::central`
};

struct CentralDirectory {
  std::vector<ZipMember> members;  // in central directory order
  std::string central;             // the central directory's bytes
  uint64_t centralStart = 0;       // in the file
  std::string comment;             // of the end record
};

// Reads the central directory of `file` (Zip64 end records and sizes
// included), keeping the file's tail in memory for later reads (see
// InputFile::keepTail). False, with `problem`, for anything not a sound zip
// archive.
bool readDirectory(InputFile& file, CentralDirectory& directory, std::string& problem);

// The stored name as written wins ("\" and "/" counting as one separator);
// otherwise the first equal ignoring letter case. A member stored under a
// directory ("DOCS/FILE_ID.DIZ") is another name.
std::optional<std::size_t> findMember(const CentralDirectory& directory, const std::string& name);

// The part of a stored name after its last separator.
std::string baseName(const std::string& stored);

}  // namespace standin
