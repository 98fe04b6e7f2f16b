#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "names/entry_lookup.h"

namespace batch {

// The candidates tried for `fileName`, in order, for the directory list
// ";" + `pathValue`.
std::vector<std::string> pathCandidates(std::string_view fileName, std::string_view pathValue);

// The first candidate that exists, exactly as built; "" when none does.
std::string findOnPath(dos::EntryLookup& lookup, std::string_view fileName);

}  // namespace batch
