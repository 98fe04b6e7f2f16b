#pragma once
// pkunzip -e: named members of a zip archive into the current directory.

#include <cstdint>
#include <string>
#include <vector>

namespace standin {

// Members larger than this, uncompressed, are never extracted.
inline constexpr uint64_t largestExtractedMember = 1024 * 1024;

// The exit statuses of pkunzip.
inline constexpr int extractedAll = 0;
inline constexpr int extractFailed = 1;
inline constexpr int extractUsage = 2;
inline constexpr int extractRefusedForSize = 3;  // the only failure was the size limit

// Extracts each member named (its whole stored name) of the archive (a
// host path or a DOS name, see archiveHostPath) into the current directory
// under its own base name, through a temporary file renamed over any
// regular file of that name; never through a link, never onto anything but
// a regular file, never elsewhere. Returns one of the statuses above, with
// one line on standard error for all the members that were not.
int extractMembers(const std::string& archiveName, const std::vector<std::string>& members);

}  // namespace standin
