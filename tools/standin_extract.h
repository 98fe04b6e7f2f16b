#pragma once
// pkunzip -e: named members of a zip archive into the current directory.

#include <cstdint>
#include <string>
#include <vector>

namespace standin {

// Members larger than this, uncompressed, are never extracted.
inline constexpr uint64_t largestExtractedMember = 1024 * 1024;

// Extracts each member named (a plain DOS name) into the current directory
// under that name. Returns 0 when every one was extracted; otherwise 1, with
// one line on standard error per member that was not.
int extractMembers(const std::string& dosArchive, const std::vector<std::string>& members);

}  // namespace standin
