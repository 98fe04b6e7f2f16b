#include "tools/standin_zip.h"

#include "dos/text.h"

namespace standin {

ZipArchive openZip(const std::string& hostPath, int flags, std::string& problem) {
  int code = 0;
  ZipArchive archive(zip_open(hostPath.c_str(), flags, &code));
  if (!archive) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    problem = zip_error_strerror(&error);
    zip_error_fini(&error);
  }
  return archive;
}

std::optional<uint64_t> findMember(zip_t* archive, const std::string& name) {
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  for (zip_int64_t index = 0; index < count; ++index) {
    const char* stored = zip_get_name(archive, static_cast<uint64_t>(index), ZIP_FL_ENC_RAW);
    if (stored != nullptr && dos::equalsIgnoringCase(stored, name))
      return static_cast<uint64_t>(index);
  }
  return std::nullopt;
}

}  // namespace standin
