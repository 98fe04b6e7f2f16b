#pragma once

#include <cstdint>
#include <string_view>

#include "names/entry_lookup.h"
#include "types/move_target.h"
#include "types/settings.h"

namespace upload {

// Copies the archive (its name unpadded) into the upload (2) or failed (3)
// directory and deletes it; when nothing was copied, raises error 8 or 9 and
// deletes nothing. A name in the destination is never overwritten: when it
// holds the archive's bytes already, only the delete is done; when the
// failed directory holds other bytes under it, the archive stays where it
// is; when the upload directory does, the copy fails (error 8).
MoveOutcome moveArchive(dos::EntryLookup& lookup, const Settings& settings,
                        std::string_view archiveName, MoveTarget moveTarget);

// Copies every file matching `pattern` into `destinationDir`; returns how
// many were copied before the first failure.
int16_t copyMatchingFiles(dos::EntryLookup& lookup, std::string_view pattern,
                          std::string_view destinationDir);

}  // namespace upload
