#pragma once
// Whether an upload is still being written, so that its move waits for a
// later run.

#include <optional>
#include <string_view>

#include "types/passed_over.h"

namespace upload {

// Why the archive may still be being written; nullopt when it is finished.
std::optional<PassOverReason> archiveBeingWritten(std::string_view archiveName);

}  // namespace upload
