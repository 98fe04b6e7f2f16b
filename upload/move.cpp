#include "upload/move.h"

#include <string>
#include <vector>

#include "dos/directory.h"
#include "dos/file.h"
#include "dos/free_memory.h"
#include "types/error_code.h"
#include "upload/copy_buffer.h"
#include "upload/copy_file.h"
#include "upload/copy_path.h"
#include "upload/destination_name.h"
#include "upload/search_passes.h"

namespace upload {

int16_t copyMatchingFiles(dos::EntryLookup& lookup, std::string_view pattern,
                          std::string_view destinationDir) {
  if (!isSearchName(pattern)) return 0;
  const std::string sourceDir(directoryPartOf(pattern));
  const std::string destination = completedDirectory(destinationDir);

  const std::vector<dos::FoundFile> files = matchingFiles(lookup, pattern);
  if (files.empty()) return 0;

  const int16_t bufferSize = copyBufferSize(dos::freeWorkingMemory());
  int16_t filesCopied = 0;
  for (const dos::FoundFile& file : files) {
    if (!copyFile(lookup, sourceDir + file.name, destination + file.name, bufferSize)) break;
    ++filesCopied;
  }
  return filesCopied;
}

MoveOutcome moveArchive(dos::EntryLookup& lookup, const Settings& settings,
                        std::string_view archiveName, MoveTarget moveTarget) {
  const bool toUpload = moveTarget == MoveTarget::upload;
  const std::string& destination = toUpload ? settings.uploadDir : settings.failedDir;
  MoveOutcome outcome = MoveOutcome::moved;
  switch (nameInDestination(lookup, destination, archiveName)) {
    case DestinationName::sameBytes:
      outcome = MoveOutcome::completed;
      break;
    case DestinationName::otherBytes:
      if (!toUpload) return MoveOutcome::leftWaiting;
      [[fallthrough]];  // the copy refuses the name
    case DestinationName::free:
      if (copyMatchingFiles(lookup, archiveName, destination) == 0)
        fatalError(toUpload ? errors::uploadCopyFailed : errors::failedCopyFailed);
      break;
  }
  // A delete that fails (a read-only archive) leaves the archive in both
  // places; the run goes on.
  if (isSearchName(archiveName)) dos::deleteFile(lookup, archiveName);
  return outcome;
}

}  // namespace upload
