#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "types/settings.h"

namespace batch {

// Creates an empty file list when no file exists there, its directory entry
// flushed to the disk; a failure is ignored.
void createFileListIfMissing(std::string_view fileListPath);

// Reads lines 1 to 13 of the configuration file; raises error 5 (empty line
// 3) or 7 (empty line 6). `createFileList` is handed line 3 between the two,
// as a run creates the list there.
using FileListCreation = std::function<void(std::string_view fileListPath)>;
Settings loadSettings(std::string_view configName,
                      const FileListCreation& createFileList = createFileListIfMissing);

// A numeric line: an optional sign and the digits up to the first other
// byte, kept to its low 16 bits; 0 without leading digits.
int16_t numberOf(std::string_view text);
// The same, with 0 replaced by the line's default column.
int16_t columnOf(std::string_view text, int16_t fallback);

// Line 6 completed to the program: "\" unless it ends in one, "PKZIP.EXE".
std::string completedPkzipPath(std::string_view line6);

}  // namespace batch
