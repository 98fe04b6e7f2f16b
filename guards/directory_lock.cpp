/*
 * Takes an flock on the current directory without waiting and keeps it while the object owns the
 * descriptor. A failed try closes its descriptor, so -1 means there is nothing to close. Moving
 * passes the descriptor on and leaves -1 behind, so the lock is let go once.
 */
#include "guards/directory_lock.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <utility>

namespace dos {

DirectoryLock DirectoryLock::onCurrentDirectory() {
  const int descriptor = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor < 0) return DirectoryLock(-1, Outcome::unavailable);
  int result = 0;
  do {
    result = ::flock(descriptor, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result == 0) return DirectoryLock(descriptor, Outcome::held);
  // Read errno before the close, which may overwrite it.
  const Outcome outcome = errno == EWOULDBLOCK ? Outcome::heldByOther : Outcome::unavailable;
  ::close(descriptor);
  return DirectoryLock(-1, outcome);
}

DirectoryLock::~DirectoryLock() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

DirectoryLock::DirectoryLock(DirectoryLock&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)), outcome_(other.outcome_) {}

DirectoryLock& DirectoryLock::operator=(DirectoryLock&& other) noexcept {
  if (this != &other) {
    if (descriptor_ >= 0) ::close(descriptor_);
    descriptor_ = std::exchange(other.descriptor_, -1);
    outcome_ = other.outcome_;
  }
  return *this;
}

}  // namespace dos
