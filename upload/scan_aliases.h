#pragma once
// The short aliases of the uploads (dos/short_names.h), handed out at the
// scan.

#include "names/entry_lookup.h"
#include "types/settings.h"

namespace upload {

// Gives each long-named or later twin upload of the current directory the
// first alias that, in the upload and in the failed directory alike, names
// nothing (in any letter case) or a writable regular file with the upload's
// own bytes: a move a killed run left half done, which the move completes.
void giveUploadAliases(dos::EntryLookup& lookup, const Settings& settings);

}  // namespace upload
