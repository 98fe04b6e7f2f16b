#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "names/entry_lookup.h"
#include "types/archive_entry.h"
#include "types/passed_over.h"
#include "types/settings.h"

namespace upload {

// Hands out the uploads' short aliases (scan_aliases.h), then lists the
// current directory's files matching `pattern`, sorted by their 8-character
// name part, into `table`; returns how many there are (0: none, and the
// table is left empty). A file with other names (hard links) is never an
// upload: it is left out, and named in `withOtherNames` when that is given.
int16_t scanArchives(dos::EntryLookup& lookup, const Settings& settings, std::string_view pattern,
                     ArchiveTable& table, std::vector<PassedOver>* withOtherNames = nullptr);

}  // namespace upload
