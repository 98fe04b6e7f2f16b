#pragma once
// Inside the host layer only: host errors in DOS codes, where the operation
// that failed makes the difference.

#include <cerrno>

#include "dos/file.h"

namespace dos {

// What the failing operation was, for the errors DOS tells apart by it.
enum class Doing { reading, writing };

inline int dosError(int hostErrno, Doing doing) {
  if (hostErrno != EIO) return dosErrorFromErrno(hostErrno);
  return doing == Doing::reading ? codes::readFault : codes::writeFault;
}

}  // namespace dos
