/*
 * Turns the directory search's unseen files into entries for the run's record, in the order given;
 * any cause other than a case twin is recorded as a name DOS cannot hold.
 */
#include "upload/scan_passed_over.h"

#include "dos/directory.h"

namespace upload {

std::vector<PassedOver> passedOverArchives(std::string_view pattern) {
  std::vector<PassedOver> passedOver;
  for (dos::UnseenFile& file : dos::unseenFiles(pattern)) {
    const PassOverReason reason = file.why == dos::UnseenFile::Why::caseTwin
                                      ? PassOverReason::caseTwin
                                      : PassOverReason::notDosName;
    passedOver.push_back({std::move(file.hostName), reason});
  }
  return passedOver;
}

}  // namespace upload
