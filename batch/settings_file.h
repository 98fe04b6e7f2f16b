#pragma once

#include <string_view>

#include "types/settings.h"

namespace batch {

// Reads lines 1 to 13 of the configuration file; raises error 5 (empty line
// 3) or 7 (empty line 6). The file list exists afterwards.
Settings loadSettings(std::string_view configName);

// Creates an empty file list when no file exists there; a failure is ignored.
void createFileListIfMissing(std::string_view fileListPath);

}  // namespace batch
