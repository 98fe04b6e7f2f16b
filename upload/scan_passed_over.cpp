/*
 * Turns the files that the directory search cannot see into records with a reason, keeping only
 * names that count as uploads.
 */
#include "upload/scan_passed_over.h"

#include "dos/directory.h"
#include "dos/short_names.h"

namespace upload {

std::vector<PassedOver> passedOverArchives(dos::EntryLookup& lookup, std::string_view pattern) {
  std::vector<PassedOver> passedOver;
  for (dos::UnseenFile& file : dos::unseenFiles(lookup, pattern)) {
    if (!dos::isUploadName(file.hostName)) continue;
    PassOverReason reason = file.why == dos::UnseenFile::Why::caseTwin ? PassOverReason::caseTwin
                                                                       : PassOverReason::notDosName;
    // Other names outrank both reasons above: a case twin with one hard link is reported as
    // otherNames.
    if (file.otherNames > 0) reason = PassOverReason::otherNames;
    passedOver.push_back({std::move(file.hostName), reason, file.otherNames});
  }
  return passedOver;
}

}  // namespace upload
