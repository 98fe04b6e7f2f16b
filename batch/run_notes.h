#pragma once
// What is wrong on a board before its first upload, in the record's words:
// each a fact a run meets again and again until the sysop mends it.

#include <string>
#include <string_view>
#include <vector>

#include "names/entry_lookup.h"
#include "types/settings.h"

namespace batch {

std::vector<std::string> runNotes(dos::EntryLookup& lookup, const Settings& settings,
                                  std::string_view configPath);

}  // namespace batch
