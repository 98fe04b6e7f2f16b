#pragma once
// libzip handles owned by the stand-ins and member lookup by DOS name.

#include <zip.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace standin {

struct ZipDiscard {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
using ZipArchive = std::unique_ptr<zip_t, ZipDiscard>;

struct ZipFileClose {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};
using ZipMember = std::unique_ptr<zip_file_t, ZipFileClose>;

// Opens the archive at `hostPath` with the zip_open flags; on failure the
// archive is null and `problem` says why.
ZipArchive openZip(const std::string& hostPath, int flags, std::string& problem);

// The first member whose whole stored name equals `name` ignoring letter
// case; a member stored under a directory ("DOCS/FILE_ID.DIZ") is another name.
std::optional<uint64_t> findMember(zip_t* archive, const std::string& name);

}  // namespace standin
