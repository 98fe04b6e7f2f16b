#pragma once
// Whether a destination directory already holds an archive's name.

#include <string_view>

#include "names/entry_lookup.h"
#include "types/move_target.h"

namespace upload {

// What `destinationDir` holds under `archiveName` (a file of the current
// directory), in any letter case: nothing, a file with the same bytes, or
// anything else. A name that cannot be told (an unreadable file) counts as
// other bytes, so it is never taken for the archive's own copy.
DestinationName nameInDestination(dos::EntryLookup& lookup, std::string_view destinationDir,
                                  std::string_view archiveName);

}  // namespace upload
