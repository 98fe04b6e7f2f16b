#include "upload/scan_aliases.h"

#include <string>

#include "dos/directory.h"
#include "dos/short_names.h"
#include "upload/copy_path.h"
#include "upload/destination_name.h"

namespace upload {
namespace {

bool readOnlyIn(const std::string& directory, const std::string& name) {
  dos::DirectorySearch search;
  dos::FoundFile found;
  return search.findFirst(completedDirectory(directory) + name, found) != 0 ||
         (found.attributes & dos::attributes::readOnly) != 0;
}

bool fitsIn(const std::string& directory, const std::string& alias) {
  switch (nameInDestination(directory, alias)) {
    case DestinationName::free:
      return true;
    case DestinationName::sameBytes:
      return !readOnlyIn(directory, alias);
    case DestinationName::otherBytes:
      break;
  }
  return false;
}

}  // namespace

void giveUploadAliases(const Settings& settings) {
  dos::giveShortNames([&settings](const std::string& alias) {
    return fitsIn(settings.uploadDir, alias) && fitsIn(settings.failedDir, alias);
  });
}

}  // namespace upload
