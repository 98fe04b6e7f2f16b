#pragma once
// The copy of one file.

#include <cstdint>
#include <string_view>

#include "names/entry_lookup.h"

namespace upload {

// Copies `source` to `destination` (DOS path texts) and gives the copy the
// source's host times; attributes are not copied. True only when every byte
// arrived and the copy was closed.
//
// The copy is written under a temporary name beside the destination,
// flushed to the disk and only then given the destination's name, its
// directory entry flushed too: the name holds a whole file or none. An
// existing entry of that name is never replaced (the copy fails).
//
// Fails before touching a file when `bufferSize` is too small (the bytes
// move inside the kernel, or through a larger buffer of the host layer: the
// size decides only whether a copy may start), a path breaks the copy-path
// limits, or both names are one host file. Any failure after that removes
// the partial copy. A source that changed during the copy (another size or
// last-write time, or another file under its name) fails the copy.
bool copyFile(dos::EntryLookup& lookup, std::string_view source, std::string_view destination,
              int16_t bufferSize);

}  // namespace upload
