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

bool extractOne(zip_t* archive, const std::string& name) {
  if (!isPlainName(name)) {
    complain(program, name + ": not a plain file name");
    return false;
  }
  const std::optional<uint64_t> index = findMember(archive, name);
  if (!index) {
    complain(program, name + ": no such member");
    return false;
  }
  std::string bytes;
  std::string problem;
  if (!readMember(archive, *index, bytes, problem) ||
      !replaceFile(currentDirectoryEntry(name), bytes, problem)) {
    complain(program, name + ": " + problem);
    return false;
  }
  return true;
}

}  // namespace

int extractMembers(const std::string& dosArchive, const std::vector<std::string>& members) {
  std::string problem;
  ZipArchive archive = openZip(dos::hostPath(dosArchive), ZIP_RDONLY, problem);
  if (!archive) {
    complain(program, dosArchive + ": " + problem);
    return 1;
  }
  bool allDone = true;
  for (const std::string& name : members) allDone = extractOne(archive.get(), name) && allDone;
  return allDone ? 0 : 1;
}

}  // namespace standin
