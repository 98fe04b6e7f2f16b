#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "names/entry_lookup.h"
#include "types/error_code.h"
#include "types/move_target.h"
#include "types/settings.h"

namespace upload {

// What moving the archive (its name unpadded) into the upload (2) or failed
// (3) directory does, by what the destination holds under its name, which
// is never overwritten: moved (copied in, then deleted), completed (its
// bytes are there: only deleted) or leftWaiting (other bytes in the failed
// directory). Other bytes in the upload directory, a file that appeared
// since the loop looked, are left to the copy, which refuses the name.
struct MovePlan {
  std::string directory;
  ErrorCode copyFailure;  // 8 or 9, raised when nothing was copied
  MoveOutcome outcome;
  bool nameTaken;  // moved, though the copy will find the name taken
};
MovePlan planMove(dos::EntryLookup& lookup, const Settings& settings, std::string_view archiveName,
                  MoveTarget moveTarget);

// Carries out the plan; raises its error when nothing was copied, and then
// deletes nothing.
MoveOutcome moveArchive(dos::EntryLookup& lookup, const Settings& settings,
                        std::string_view archiveName, MoveTarget moveTarget);

// Copies every file matching `pattern` into `destinationDir`; returns how
// many were copied before the first failure.
int16_t copyMatchingFiles(dos::EntryLookup& lookup, std::string_view pattern,
                          std::string_view destinationDir);

}  // namespace upload
