#pragma once
// The copy of one file through a caller's buffer.

#include <span>
#include <string_view>

namespace upload {

// Copies `source` to `destination` (DOS path texts), overwriting an existing
// destination, and gives the copy the source's last-write time; attributes
// are not copied. True only when every byte arrived and the copy was closed.
//
// The copy is flushed to the disk, its directory entry too, before it counts.
//
// Fails before touching a file when the buffer is too small, a path breaks
// the copy-path limits, or both names are one host file. A full disk
// deletes the partial destination; any other failure after the create
// leaves it in place. A source that changed during the copy (another size or
// last-write time, or another file under its name) fails the copy, and the
// copy is deleted.
bool copyFile(std::string_view source, std::string_view destination, std::span<char> buffer);

}  // namespace upload
