/*
 * Predicts from path facts alone whether a copy or an append would be refused. The tests run from
 * the most basic to the finest, so the first reason found is the one told.
 */
#include "batch/preflight_facts.h"

#include "dos/current_directory.h"
#include "dos/file.h"
#include "dos/path_facts.h"
#include "upload/copy_path.h"

namespace batch {

std::string copyRefusal(std::string_view directory) {
  const dos::PathFacts facts = dos::pathFacts(directory);
  if (facts.kind != dos::PathKind::directory) return "it is missing";
  if (dos::isCurrentDirectory(directory)) {
    return "it is the current directory, where the uploads are";
  }
  if (!facts.writable) return "it is not writable";
  // FILENAME.ZIP, 12 characters, is as long as an 8.3 name gets; of the 52 allowed, 40 remain for
  // the completed directory.
  if (!upload::isCopyPath(upload::completedDirectory(directory) + "FILENAME.ZIP")) {
    return "it is longer than the 52 characters a copy path allows";
  }
  return "";
}

int fileListRefusal(std::string_view fileListPath) {
  const dos::PathFacts facts = dos::pathFacts(fileListPath);
  switch (facts.kind) {
    case dos::PathKind::file:
      return facts.writable ? 0 : dos::codes::accessDenied;
    case dos::PathKind::missing: {
      // A missing file has to be created, so its directory decides.
      const dos::PathFacts directory = dos::pathFacts(upload::directoryPartOf(fileListPath));
      if (directory.kind != dos::PathKind::directory) return dos::codes::pathNotFound;
      return directory.writable ? 0 : dos::codes::accessDenied;
    }
    default:
      return dos::codes::accessDenied;
  }
}

}  // namespace batch
