#pragma once
// The two directory searches of the scan and the copy: one counts the
// matching files, the second lists at most that many, so a file that arrives
// between them waits for a later run and one that leaves is simply absent.

#include <cstddef>
#include <string_view>
#include <vector>

#include "dos/directory.h"

namespace upload {

// 0 when the search fails for any reason, no match included. Counts stop at
// 32767, the largest 16-bit count.
std::size_t countMatches(std::string_view spec);

std::vector<dos::FoundFile> listMatches(std::string_view spec, std::size_t count);

}  // namespace upload
