#include "tools/standin_add.h"

#include <filesystem>
#include <optional>
#include <system_error>

#include "dos/path.h"
#include "tools/standin_names.h"
#include "tools/standin_zip.h"

namespace standin {

namespace {

namespace fs = std::filesystem;

constexpr const char* program = "pkzip";
constexpr zip_uint16_t extendedTimestampId = 0x5455;  // "UT"

bool addOne(zip_t* archive, const std::string& name, std::string& problem) {
  if (!isPlainName(name)) {
    problem = "not a plain file name";
    return false;
  }
  const std::string hostName = currentDirectoryEntry(name);
  std::error_code error;
  // A link could bring any file of the host into the archive.
  if (!fs::is_regular_file(fs::symlink_status(hostName, error))) {
    problem = "no such plain file";
    return false;
  }
  zip_source_t* source = zip_source_file(archive, hostName.c_str(), 0, -1);
  if (source == nullptr) {
    problem = zip_strerror(archive);
    return false;
  }
  zip_int64_t index;
  if (const std::optional<uint64_t> existing = findMember(archive, name)) {
    index = zip_file_replace(archive, *existing, source, 0) == 0
                ? static_cast<zip_int64_t>(*existing)
                : -1;
  } else {
    index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_CP437);
  }
  if (index < 0) {
    zip_source_free(source);
    problem = zip_strerror(archive);
    return false;
  }
  zip_set_file_compression(archive, static_cast<uint64_t>(index), ZIP_CM_DEFLATE, 0);
  // A replaced member would otherwise keep the old member's dates, in the
  // header and in an extended timestamp field that listers prefer.
  zip_file_extra_field_delete_by_id(archive, static_cast<uint64_t>(index), extendedTimestampId,
                                    ZIP_EXTRA_FIELD_ALL, ZIP_FL_LOCAL | ZIP_FL_CENTRAL);
  zip_stat_t fileStatus;
  zip_stat_init(&fileStatus);
  if (zip_source_stat(source, &fileStatus) == 0 && (fileStatus.valid & ZIP_STAT_MTIME))
    zip_file_set_mtime(archive, static_cast<uint64_t>(index), fileStatus.mtime, 0);
  return true;
}

}  // namespace

int addFiles(const std::string& dosArchive, const std::vector<std::string>& files) {
  const std::string hostArchive = dos::hostPath(dosArchive);
  std::error_code error;
  const fs::file_status status = fs::symlink_status(hostArchive, error);
  std::optional<fs::perms> keptPermissions;
  if (fs::exists(status)) {
    if (!fs::is_regular_file(status)) {
      complain(program, dosArchive + ": not a plain file, left as it is");
      return 1;
    }
    if ((status.permissions() & fs::perms::owner_write) == fs::perms::none) {
      complain(program, dosArchive + ": read-only, left as it is");
      return 1;
    }
    keptPermissions = status.permissions();
  }

  std::string problem;
  ZipArchive archive = openZip(hostArchive, ZIP_CREATE, problem);
  if (!archive) {
    complain(program, dosArchive + ": " + problem);
    return 1;
  }
  for (const std::string& name : files) {
    if (!addOne(archive.get(), name, problem)) {
      complain(program, name + ": " + problem + "; " + dosArchive + " left as it is");
      return 1;
    }
  }
  // zip_close writes a temporary file beside the archive and renames it over.
  if (zip_close(archive.get()) != 0) {
    complain(program, dosArchive + ": " + zip_strerror(archive.get()));
    return 1;
  }
  archive.release();
  if (keptPermissions) fs::permissions(hostArchive, *keptPermissions, error);
  return 0;
}

}  // namespace standin
