#include "guards/file_copy.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "dos/file_access.h"
#include "dos/host_error.h"

namespace dos {
namespace {

int descriptorOf(File& file) { return FileAccess::descriptor(file); }

constexpr std::size_t copyChunk = std::size_t{1} << 20;
// Small enough that the disk writes one chunk while the next is copied:
// measured on ext4, a 1 GiB copy and its flush took 1.7 times as long as
// the copy alone in one call, 1.2 times in chunks of 8 or 16 MiB.
constexpr std::size_t kernelCopyChunk = std::size_t{16} << 20;

// Errors by which copy_file_range says it cannot copy between these files,
// not that the copy failed.
bool kernelCopyRefused(int hostErrno) {
  return hostErrno == EXDEV || hostErrno == EINVAL || hostErrno == ENOSYS ||
         hostErrno == EOPNOTSUPP;
}

int copyThroughBuffer(File& source, File& destination) {
  const std::unique_ptr<char[]> buffer(new char[copyChunk]);
  for (;;) {
    std::size_t got = 0;
    const int status = readFile(source, buffer.get(), copyChunk, got);
    if (status != 0) return status;
    if (got == 0) return 0;
    std::size_t written = 0;
    const int wrote = writeFile(destination, buffer.get(), got, written);
    if (wrote != 0) return wrote;
    if (written < got) return codes::diskFull;
  }
}

}  // namespace

int copyFileData(File& source, File& destination) {
  if (!source.isOpen() || !destination.isOpen()) return codes::invalidHandle;
  bool copiedAny = false;
  const int target = descriptorOf(destination);
  // Where the destination stands, asked of the host only once a whole step
  // needs it: a file copied in one step never does.
  constexpr off_t notAsked = -2;
  off_t at = notAsked;
  for (;;) {
    const ssize_t count =
        ::copy_file_range(descriptorOf(source), nullptr, target, nullptr, kernelCopyChunk, 0);
    if (count > 0) {
      copiedAny = true;
      const bool wholeStep = static_cast<std::size_t>(count) == kernelCopyChunk;
      if (at == notAsked && wholeStep) {
        const off_t end = ::lseek(target, 0, SEEK_CUR);
        at = end < 0 ? -1 : end - count;
      }
      // A whole step may have more behind it: the disk starts on this one
      // while the next is copied. Only a start: whether the bytes reached
      // the disk is the flush's to say. A shorter step was the last, which
      // the flush writes anyway.
      if (at >= 0) {
        if (wholeStep) ::sync_file_range(target, at, count, SYNC_FILE_RANGE_WRITE);
        at += count;
      }
      continue;
    }
    // Files of some pseudo file systems copy as empty in the kernel: an end
    // before the first byte is confirmed by reading.
    if (count == 0) return copiedAny ? 0 : copyThroughBuffer(source, destination);
    if (errno == EINTR) continue;
    if (kernelCopyRefused(errno)) return copyThroughBuffer(source, destination);
    return dosError(errno, Doing::writing);
  }
}

}  // namespace dos
