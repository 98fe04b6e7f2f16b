#pragma once
// Whether a name is taken in its directory by anything at all.

#include <string_view>

namespace dos {

// True when the directory that `dosName` points into holds an entry of that
// name in any letter case, of any type: a file (read-only or not), a
// directory, a FIFO, a socket, a device or a symlink (dangling or not). A
// directory that cannot be read counts as holding it, so that a caller who
// must be sure the name is free never goes on by mistake.
bool entryNamedAnyCase(std::string_view dosName);

}  // namespace dos
