#include "guards/file_lock.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <thread>

#include "dos/file_access.h"

namespace dos {
namespace {

// Short enough that a waiting run takes the lock soon after it is let go;
// each further try waits twice as long, up to the longest.
constexpr std::chrono::milliseconds firstSleep{1};
constexpr std::chrono::milliseconds longestSleep{50};

struct flock wholeFile(short type) {
  struct flock whole {};
  whole.l_type = type;
  whole.l_whence = SEEK_SET;
  whole.l_start = 0;
  whole.l_len = 0;  // to the end, however far the file grows
  return whole;
}

enum class Attempt { held, busy, impossible };

Attempt tryLock(int descriptor, int& hostErrno) {
  struct flock whole = wholeFile(F_WRLCK);
  for (;;) {
    if (::fcntl(descriptor, F_OFD_SETLK, &whole) == 0) return Attempt::held;
    hostErrno = errno;
    if (hostErrno == EINTR) continue;
    return hostErrno == EAGAIN || hostErrno == EACCES ? Attempt::busy : Attempt::impossible;
  }
}

}  // namespace

bool lockedElsewhere(File& file) {
  if (!file.isOpen()) return false;
  struct flock whole = wholeFile(F_WRLCK);
  return ::fcntl(FileAccess::descriptor(file), F_OFD_GETLK, &whole) == 0 && whole.l_type != F_UNLCK;
}

int lockFile(File& file, std::chrono::milliseconds wait) {
  if (!file.isOpen()) return codes::invalidHandle;
  const int descriptor = FileAccess::descriptor(file);
  const auto deadline = std::chrono::steady_clock::now() + wait;
  std::chrono::milliseconds sleep = firstSleep;
  for (;;) {
    int hostErrno = 0;
    const Attempt attempt = tryLock(descriptor, hostErrno);
    if (attempt == Attempt::held) return 0;
    if (attempt == Attempt::impossible) return dosErrorFromErrno(hostErrno);
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) return codes::lockViolation;
    std::this_thread::sleep_for(
        std::min<std::chrono::steady_clock::duration>(sleep, deadline - now));
    sleep = std::min(sleep * 2, longestSleep);
  }
}

}  // namespace dos
