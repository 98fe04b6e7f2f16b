#pragma once

#include <cstdint>
#include <string_view>

#include "types/archive_entry.h"

namespace upload {

// Lists the current directory's files matching `pattern`, sorted by their
// 8-character name part, into `table`; returns how many there are (0: none,
// and the table is left empty).
int16_t scanArchives(std::string_view pattern, ArchiveTable& table);

}  // namespace upload
