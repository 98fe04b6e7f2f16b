#pragma once
// Whether an upload is still being written, so that its move waits for a
// later run.

#include <optional>
#include <string_view>

#include "names/entry_lookup.h"
#include "types/passed_over.h"

namespace upload {

// Why the archive (its name unpadded) may still be being written, or has
// come to have other names (hard links) since the scan, so that it is never
// taken; nullopt when it is finished. Where its writers cannot be seen (guards/open_writers.h),
// an upload counts as finished only once its last write is 5 minutes old; a
// last write in the future (a skewed clock) counts as recent.
std::optional<PassOverReason> archiveBeingWritten(dos::EntryLookup& lookup,
                                                  std::string_view archiveName);

}  // namespace upload
