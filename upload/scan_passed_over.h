#pragma once
// The uploads of the current directory that the scan does not take, for the
// run's record.

#include <string_view>
#include <vector>

#include "names/entry_lookup.h"
#include "types/passed_over.h"

namespace upload {

// Regular files whose host names match `pattern` ignoring case but that no
// search sees, asked after the scan: files with other names (hard links)
// that DOS cannot name, and names no alias could be given to. Names
// beginning with "." are no uploads and are not named. In byte order of
// their host names. (Files the search sees but the scan leaves out for their
// other names, the scan names itself.)
std::vector<PassedOver> passedOverArchives(dos::EntryLookup& lookup, std::string_view pattern);

}  // namespace upload
