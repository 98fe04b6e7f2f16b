#pragma once
// The uploads of the current directory that the scan does not take, for the
// run's record.

#include <string_view>
#include <vector>

#include "types/passed_over.h"

namespace upload {

// Regular files whose host names match `pattern` ignoring case but that no
// scan sees: names DOS cannot hold, and the later case twins in byte order
// of a DOS name. In byte order of their host names.
std::vector<PassedOver> passedOverArchives(std::string_view pattern);

}  // namespace upload
