#include "upload/move.h"

#include <algorithm>
#include <cstddef>
#include <limits>
#include <string>
#include <vector>

#include "dos/directory.h"
#include "dos/file.h"
#include "dos/text.h"
#include "types/error_code.h"
#include "upload/copy_buffer.h"
#include "upload/copy_file.h"
#include "upload/copy_path.h"

namespace upload {
namespace {

constexpr std::size_t maxFilesCopied = std::numeric_limits<int16_t>::max();

// 0 when the search fails for any reason, no match included.
std::size_t countMatches(std::string_view spec) {
  dos::DirectorySearch search;
  dos::FoundFile found;
  std::size_t count = 0;
  for (int status = search.findFirst(spec, found); status == 0 && count < maxFilesCopied;
       status = search.findNext(found)) {
    ++count;
  }
  return count;
}

// A file that appeared since the count is not taken.
std::vector<std::string> matchingNames(std::string_view spec, std::size_t count) {
  std::vector<std::string> names;
  names.reserve(count);
  dos::DirectorySearch search;
  dos::FoundFile found;
  for (int status = search.findFirst(spec, found); status == 0 && names.size() < count;
       status = search.findNext(found)) {
    names.push_back(found.name);
  }
  return names;
}

}  // namespace

int16_t copyMatchingFiles(std::string_view sourceSpec, std::string_view destinationDir) {
  if (!isSearchName(sourceSpec)) return 0;
  const std::string sourceDir(directoryPartOf(sourceSpec));
  const std::string destination = completedDirectory(destinationDir);

  const std::size_t count = countMatches(sourceSpec);
  if (count == 0) return 0;
  const std::vector<std::string> names = matchingNames(sourceSpec, count);

  std::vector<char> buffer(
      static_cast<std::size_t>(std::max<int16_t>(0, copyBufferSize(dos::freeWorkingMemory()))));
  int16_t filesCopied = 0;
  for (const std::string& name : names) {
    if (!copyFile(sourceDir + name, destination + name, buffer)) break;
    ++filesCopied;
  }
  return filesCopied;
}

void moveArchive(const Settings& settings, std::string_view archiveName, MoveTarget moveTarget) {
  const bool toUpload = moveTarget == MoveTarget::upload;
  const std::string name = dos::trimTrailingBlanks(archiveName);
  if (copyMatchingFiles(name, toUpload ? settings.uploadDir : settings.failedDir) == 0) {
    fatalError(toUpload ? errors::uploadCopyFailed : errors::failedCopyFailed);
  }
  // A delete that fails (a read-only archive) leaves the archive in both
  // places; the run goes on.
  if (isSearchName(name)) dos::deleteFile(name);
}

}  // namespace upload
