#include "batch/preflight_facts.h"

#include "dos/current_directory.h"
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
  if (!upload::isCopyPath(upload::completedDirectory(directory) + "FILENAME.ZIP")) {
    return "it is longer than the 52 characters a copy path allows";
  }
  return "";
}

}  // namespace batch
