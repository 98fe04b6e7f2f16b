#pragma once
// The bytes of one open file copied onto another: the engine of a move.

#include "dos/file.h"

namespace dos {

// Copies the rest of `source` onto `destination` from their positions:
// inside the kernel where the file systems offer it, else through a buffer
// of 1 MiB. The copied bytes start on their way to the disk as they land, so
// that a flush which follows waits only for the last of them.
// codes::diskFull when the destination runs out of room (a short write
// included); another code for any other failure.
int copyFileData(File& source, File& destination);

}  // namespace dos
