#pragma once
// A write lock on the whole of an open file, seen by every process that
// locks the same file: on this host, and through NFS on the others too.

#include <chrono>

#include "dos/file.h"

namespace dos {

namespace codes {
inline constexpr int lockViolation = 33;
}  // namespace codes

// Locks all of `file`, bytes past its end included, for writing. The lock
// belongs to this open file alone (an open-file-description lock): another
// open of the same file contends with it even in this process, the lock
// goes when the file is closed, and no program this process starts holds
// it. While another holder has it, tries again after a sleep that grows,
// until `wait` has passed: codes::lockViolation then. Any other code means
// the file cannot be locked at all (a file system that keeps no locks).
int lockFile(File& file, std::chrono::milliseconds wait);

// True when another open file holds a lock on some of `file` now, as
// lockFile would meet it; asked without taking one.
bool lockedElsewhere(File& file);

}  // namespace dos
