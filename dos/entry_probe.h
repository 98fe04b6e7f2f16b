#pragma once
// Whether a name is taken in its directory by anything at all.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dos {

// The host names of the entries in the directory that `dosName` points into
// that equal its last component ignoring letter case, of any type: files
// (read-only or not), directories, FIFOs, sockets, devices, symlinks
// (dangling or not). One read of the directory, or in a large one a lookup
// of each case variant of the name; nullopt when it cannot be read.
std::optional<std::vector<std::string>> entriesNamedAnyCase(std::string_view dosName);

// True when such an entry exists, or the directory cannot be read: a caller
// who must be sure the name is free never goes on by mistake.
bool entryNamedAnyCase(std::string_view dosName);

}  // namespace dos
