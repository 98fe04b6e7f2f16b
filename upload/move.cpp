/*
 * Moves an archive by copying it to its destination and then deleting the original. moveArchive
 * first asks planMove what the destination holds under the archive's name, and that answer decides
 * between copying and deleting, deleting only, and touching nothing. The copy has to come first: a
 * count of zero from copyMatchingFiles raises the plan's error while the original is still in
 * place.
 */
#include "upload/move.h"

#include <string>
#include <vector>

#include "dos/directory.h"
#include "dos/file.h"
#include "dos/free_memory.h"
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
    // Stopping here keeps the count equal to the files copied from the front of the listing: with
    // three matches and the second refused, the result is 1 and the third is not tried.
    if (!copyFile(lookup, sourceDir + file.name, destination + file.name, bufferSize)) break;
    ++filesCopied;
  }
  return filesCopied;
}

MovePlan planMove(dos::EntryLookup& lookup, const Settings& settings, std::string_view archiveName,
                  MoveTarget moveTarget) {
  const bool toUpload = moveTarget == MoveTarget::upload;
  const std::string& directory = toUpload ? settings.uploadDir : settings.failedDir;
  const DestinationName there = nameInDestination(lookup, directory, archiveName);
  const bool otherBytes = there == DestinationName::otherBytes;
  // Other bytes in the upload directory still give moved, with nameTaken set, so moveArchive goes
  // on to the copy and its error 8; in the failed directory they give leftWaiting.
  return {directory, toUpload ? errors::uploadCopyFailed : errors::failedCopyFailed,
          there == DestinationName::sameBytes ? MoveOutcome::completed
          : otherBytes && !toUpload           ? MoveOutcome::leftWaiting
                                              : MoveOutcome::moved,
          otherBytes && toUpload};
}

MoveOutcome moveArchive(dos::EntryLookup& lookup, const Settings& settings,
                        std::string_view archiveName, MoveTarget moveTarget) {
  const MovePlan plan = planMove(lookup, settings, archiveName, moveTarget);
  if (plan.outcome == MoveOutcome::leftWaiting) return plan.outcome;
  if (plan.outcome == MoveOutcome::moved &&
      copyMatchingFiles(lookup, archiveName, plan.directory) == 0)
    fatalError(plan.copyFailure);
  // A delete that fails (a read-only archive) leaves the archive in both
  // places; the run goes on.
  if (isSearchName(archiveName)) dos::deleteFile(lookup, archiveName);
  return plan.outcome;
}

}  // namespace upload
