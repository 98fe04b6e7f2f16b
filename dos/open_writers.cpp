/*
 * Decides whether a file is being written by opening it read-only and asking the kernel for a
 * lease, with a walk through /proc as the fallback. Both public functions start from openRegular,
 * which supplies the descriptor and the stat record that the walk compares with other processes'
 * descriptors. What cannot be opened, listed or parsed in the walk counts as no writer.
 */
#include "dos/open_writers.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <optional>
#include <string>

#include "dos/path.h"

namespace dos {
namespace {

bool isNumber(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// The open flags of one descriptor, from the "flags:" line (octal) of its
// fdinfo file.
std::optional<int> openFlags(const std::string& fdinfoPath) {
  const int descriptor = ::open(fdinfoPath.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return std::nullopt;
  char text[512];
  const ssize_t got = ::read(descriptor, text, sizeof text - 1);
  ::close(descriptor);
  if (got <= 0) return std::nullopt;
  const std::string_view info(text, static_cast<std::size_t>(got));
  const std::size_t at = info.find("flags:");
  if (at == std::string_view::npos) return std::nullopt;
  // The label holds no digits, so the search lands on the value. For "flags: 0100001" parsing
  // starts at the first 0 and yields octal 100001, whose access mode is O_WRONLY.
  std::size_t start = info.find_first_of("01234567", at);
  if (start == std::string_view::npos) return std::nullopt;
  int flags = 0;
  const auto [rest, error] =
      std::from_chars(info.data() + start, info.data() + info.size(), flags, 8);
  if (error != std::errc()) return std::nullopt;
  return flags;
}

bool processWrites(const std::string& process, const struct stat& file) {
  const std::string fds = process + "/fd";
  DIR* listing = ::opendir(fds.c_str());
  if (listing == nullptr) return false;
  bool writes = false;
  while (const dirent* entry = ::readdir(listing)) {
    if (!isNumber(entry->d_name)) continue;
    struct stat target;
    // Flag 0 follows the link, so `target` describes the open file and not the entry in /proc.
    if (::fstatat(::dirfd(listing), entry->d_name, &target, 0) != 0) continue;
    if (target.st_dev != file.st_dev || target.st_ino != file.st_ino) continue;
    const std::optional<int> flags = openFlags(process + "/fdinfo/" + entry->d_name);
    // The access mode is a field, not separate bits, so it is masked out first; O_WRONLY and
    // O_RDWR both count, whatever else is set.
    if (flags && (*flags & O_ACCMODE) != O_RDONLY) {
      writes = true;
      break;
    }
  }
  ::closedir(listing);
  return writes;
}

bool writerAmongProcesses(const struct stat& file) {
  DIR* processes = ::opendir("/proc");
  if (processes == nullptr) return false;
  const std::string self = std::to_string(::getpid());
  bool found = false;
  while (const dirent* entry = ::readdir(processes)) {
    // The name test also drops "." and ".." and the entries of /proc that are not processes.
    if (!isNumber(entry->d_name) || entry->d_name == self) continue;
    if (processWrites(std::string("/proc/") + entry->d_name, file)) {
      found = true;
      break;
    }
  }
  ::closedir(processes);
  return found;
}

// The regular file a DOS name leads to, opened for reading; -1 otherwise.
int openRegular(std::string_view dosName, struct stat& status) {
  if (isNullDevice(dosName)) return -1;
  const std::string host = hostPath(dosName);
  if (host.empty()) return -1;
  // O_NONBLOCK keeps the open from waiting on a FIFO that has no writer; O_NOFOLLOW refuses a
  // symlink as the last component.
  const int descriptor =
      ::open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
  if (descriptor < 0) return -1;
  if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(descriptor);
    return -1;
  }
  return descriptor;
}

}  // namespace

bool isOpenForWritingElsewhere(std::string_view dosName) {
  struct stat status;
  const int descriptor = openRegular(dosName, status);
  if (descriptor < 0) return false;
  bool writing = false;
  // A read lease needs a descriptor opened read-only. Only the grant matters, so the lease is
  // given up at once.
  if (::fcntl(descriptor, F_SETLEASE, F_RDLCK) == 0) {
    ::fcntl(descriptor, F_SETLEASE, F_UNLCK);
  } else if (errno == EAGAIN || errno == EBUSY) {
    writing = true;
  } else {
    // Not the owner, or no leases on this file system.
    writing = writerAmongProcesses(status);
  }
  ::close(descriptor);
  return writing;
}

bool hasWriterInProcessTable(std::string_view dosName) {
  struct stat status;
  const int descriptor = openRegular(dosName, status);
  if (descriptor < 0) return false;
  // The descriptor stays open during the walk, so the inode number in `status` cannot pass to
  // another file.
  const bool writing = writerAmongProcesses(status);
  ::close(descriptor);
  return writing;
}

}  // namespace dos
