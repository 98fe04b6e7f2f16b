#pragma once

#include <cstdint>

// Destination of a move: 2 the upload directory, 3 the failed directory.
enum class MoveTarget : int16_t { upload = 2, failed = 3 };

// What a destination directory holds under an archive's name (any letter
// case). The archive itself, where a destination is the current directory,
// counts as free: its copy then fails as a copy onto itself.
enum class DestinationName {
  free,
  sameBytes,   // a file with the archive's bytes: a move stopped before its delete
  otherBytes,  // another file, or an entry that is not a file
};

// How a move ended when it did not raise error 8 or 9.
enum class MoveOutcome {
  moved,        // copied in under its name, then deleted from the current directory
  completed,    // the destination held its bytes already: only the delete was left to do
  leftWaiting,  // the failed directory holds other bytes under its name: left where it is
};
