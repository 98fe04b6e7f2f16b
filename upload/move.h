#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "types/error_code.h"
#include "types/move_target.h"
#include "types/settings.h"

namespace upload {

// What a move of the archive (its name unpadded) into the upload (2) or
// failed (3) directory is to do, from what the destination holds under its
// name, which is never overwritten: copy it in and delete it (moved); only
// delete it, the destination holding its bytes already (completed); or
// leave it where it is, the failed directory holding other bytes
// (leftWaiting). Other bytes in the upload directory (a file that appeared
// there since the loop looked) are left to the copy, which refuses the name.
struct MovePlan {
  std::string directory;
  ErrorCode copyFailure;  // 8 or 9, raised when nothing was copied
  MoveOutcome outcome;
  bool nameTaken;  // moved, though the copy will find the name taken
};
MovePlan planMove(const Settings& settings, std::string_view archiveName, MoveTarget moveTarget);

// Carries out the plan; raises its error when nothing was copied, and then
// deletes nothing.
MoveOutcome moveArchive(const Settings& settings, std::string_view archiveName,
                        MoveTarget moveTarget);

// Copies every file matching `pattern` into `destinationDir`; returns how
// many were copied before the first failure.
int16_t copyMatchingFiles(std::string_view pattern, std::string_view destinationDir);

}  // namespace upload
