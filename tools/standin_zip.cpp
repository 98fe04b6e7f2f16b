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

namespace {

std::string withSlashes(std::string_view name) {
  std::string text(name);
  for (char& c : text)
    if (c == '\\') c = '/';
  return text;
}

}  // namespace

// The stored name as written wins; otherwise the first equal ignoring letter
// case, "\\" and "/" being the same separator.
std::optional<uint64_t> findMember(zip_t* archive, const std::string& name) {
  const std::string wanted = withSlashes(name);
  const zip_int64_t count = zip_get_num_entries(archive, 0);
  std::optional<uint64_t> caseless;
  for (zip_int64_t index = 0; index < count; ++index) {
    const char* stored = zip_get_name(archive, static_cast<uint64_t>(index), ZIP_FL_ENC_RAW);
    if (stored == nullptr) continue;
    const std::string storedName = withSlashes(stored);
    if (storedName == wanted) return static_cast<uint64_t>(index);
    if (!caseless && dos::equalsIgnoringCase(storedName, wanted))
      caseless = static_cast<uint64_t>(index);
  }
  return caseless;
}

}  // namespace standin
