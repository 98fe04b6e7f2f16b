#pragma once

#include <array>
#include <string>
#include <string_view>

#include "names/entry_lookup.h"
#include "types/settings.h"

namespace batch {

// Lines 1 to 13 of the configuration file, blanks trimmed; [0] is unused.
using ConfigLines = std::array<std::string, 14>;
ConfigLines readConfigLines(dos::EntryLookup& lookup, std::string_view configName);

// The values lines 3 to 13 give; line 6 is not empty.
Settings settingsFrom(const ConfigLines& lines);

// Reads the configuration as a run does; raises error 5 (empty line 3) or 7
// (empty line 6). Between the two, where `createFileList` holds and no file
// exists at line 3, an empty file list is created there, its directory entry
// flushed to the disk; a failure is ignored.
Settings loadSettings(dos::EntryLookup& lookup, std::string_view configName,
                      bool createFileList = true);

}  // namespace batch
