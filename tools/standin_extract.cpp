#include "tools/standin_extract.h"

#include "dos/path.h"
#include "tools/standin_names.h"
#include "tools/standin_output.h"
#include "tools/standin_zip.h"

namespace standin {

namespace {

constexpr const char* program = "pkunzip";

// The member's bytes, read no further than the limit: the size an archive
// declares may be a lie, so the data is counted as it inflates.
bool readMember(zip_t* archive, uint64_t index, std::string& bytes, std::string& problem) {
  zip_stat_t status;
  zip_stat_init(&status);
  if (zip_stat_index(archive, index, 0, &status) != 0) {
    problem = zip_strerror(archive);
    return false;
  }
  if ((status.valid & ZIP_STAT_SIZE) && status.size > largestExtractedMember) {
    problem = "larger than 1 MiB, not extracted";
    return false;
  }
  ZipMember member(zip_fopen_index(archive, index, 0));
  if (!member) {
    problem = zip_strerror(archive);
    return false;
  }
  bytes.clear();
  char buffer[16384];
  while (true) {
    const zip_int64_t got = zip_fread(member.get(), buffer, sizeof buffer);
    if (got < 0) {
      problem = zip_file_strerror(member.get());
      return false;
    }
    if (got == 0) return true;
    if (bytes.size() + static_cast<uint64_t>(got) > largestExtractedMember) {
      problem = "larger than 1 MiB, not extracted";
      return false;
    }
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
}

// The part of a stored name after its last separator.
std::string baseName(std::string_view stored) {
  const std::size_t separator = stored.find_last_of("/\\");
  return std::string(separator == std::string_view::npos ? stored : stored.substr(separator + 1));
}

// Extracts one member into the current directory under its own base name,
// whatever folders its stored name holds; "" when done, else what went wrong.
std::string extractOne(zip_t* archive, const std::string& name) {
  if (name.empty() || name.find('\0') != std::string::npos) return name + ": not a member name";
  const std::optional<uint64_t> index = findMember(archive, name);
  if (!index) return name + ": no such member";
  const char* stored = zip_get_name(archive, *index, ZIP_FL_ENC_RAW);
  const std::string target = baseName(stored != nullptr ? stored : "");
  if (!isPlainName(target)) return name + ": not a plain file name";
  std::string bytes;
  std::string problem;
  if (!readMember(archive, *index, bytes, problem) ||
      !replaceFile(currentDirectoryEntry(target), bytes, problem))
    return name + ": " + problem;
  return "";
}

}  // namespace

int extractMembers(const std::string& dosArchive, const std::vector<std::string>& members) {
  std::string problem;
  ZipArchive archive = openZip(dos::hostPath(dosArchive), ZIP_RDONLY, problem);
  if (!archive) {
    complain(program, dosArchive + ": " + problem);
    return 1;
  }
  // One line however many members failed.
  std::string problems;
  for (const std::string& name : members) {
    const std::string problem = extractOne(archive.get(), name);
    if (!problem.empty()) problems += (problems.empty() ? "" : "; ") + problem;
  }
  if (problems.empty()) return 0;
  complain(program, problems);
  return 1;
}

}  // namespace standin
