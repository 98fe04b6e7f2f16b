/*
 * Picks short aliases for uploads with the later move in mind, by giving dos::giveShortNames a
 * test that accepts an alias only if it is usable in both directories an archive can be moved to.
 */
#include "upload/scan_aliases.h"

#include <string>

#include "dos/directory.h"
#include "dos/short_names.h"
#include "upload/copy_path.h"
#include "upload/destination_name.h"

namespace upload {
namespace {

bool readOnlyIn(dos::EntryLookup& lookup, const std::string& directory, const std::string& name) {
  dos::DirectorySearch search(lookup);
  dos::FoundFile found;
  // A search that finds nothing also counts as read-only, so an alias is refused when its file
  // cannot be looked at.
  return search.findFirst(completedDirectory(directory) + name, found) != 0 ||
         (found.attributes & dos::attributes::readOnly) != 0;
}

bool fitsIn(dos::EntryLookup& lookup, const std::string& directory, const std::string& alias) {
  switch (nameInDestination(lookup, directory, alias)) {
    case DestinationName::free:
      return true;
    case DestinationName::sameBytes:
      return !readOnlyIn(lookup, directory, alias);
    case DestinationName::otherBytes:
      break;
  }
  return false;
}

}  // namespace

void giveUploadAliases(dos::EntryLookup& lookup, const Settings& settings) {
  dos::giveShortNames(lookup, [&](const std::string& alias) {
    return fitsIn(lookup, settings.uploadDir, alias) && fitsIn(lookup, settings.failedDir, alias);
  });
}

}  // namespace upload
