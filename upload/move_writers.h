#pragma once
// Whether an upload is still being written, so that its move waits for a
// later run.

#include <string_view>

namespace upload {

// True when another process holds the archive open for writing.
bool archiveBeingWritten(std::string_view archiveName);

}  // namespace upload
