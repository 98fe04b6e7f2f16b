#pragma once

#include <cstdint>
#include <string_view>

#include "types/move_target.h"
#include "types/settings.h"

namespace upload {

// Copies the archive into the upload (2) or failed (3) directory and deletes
// it; when nothing was copied, raises error 8 or 9 and deletes nothing.
void moveArchive(const Settings& settings, std::string_view archiveName, MoveTarget moveTarget);

// Copies every file matching `pattern` into `destinationDir`; returns how
// many were copied before the first failure.
int16_t copyMatchingFiles(std::string_view pattern, std::string_view destinationDir);

}  // namespace upload
