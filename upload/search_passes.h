#pragma once
// The directory search of the scan and the copy. One pass both counts and
// lists the matching files, so the table holds exactly the files listed, a
// file that arrives later waits for a later run, and each file is looked at
// once.

#include <string_view>
#include <vector>

#include "dos/directory.h"

namespace upload {

// Empty when the search fails for any reason, no match included. At most
// 32767 files, the largest 16-bit count.
std::vector<dos::FoundFile> matchingFiles(dos::EntryLookup& lookup, std::string_view pattern);

}  // namespace upload
