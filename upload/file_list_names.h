#pragma once
// Whether the file list already has an entry for an archive, so that a
// published file is listed once.

#include <string_view>

#include "names/entry_lookup.h"
#include "types/settings.h"

namespace upload {

// True when a line of the file list begins with `archiveName` followed by a
// blank or the line's end. Lines end at CR or LF; 0x1A ends the data. A list
// that cannot be read names nothing. A look that changes nothing.
bool fileListNamesArchive(dos::EntryLookup& lookup, const Settings& settings,
                          std::string_view archiveName);

}  // namespace upload
