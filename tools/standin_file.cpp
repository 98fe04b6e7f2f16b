#include "tools/standin_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <optional>
#include <string_view>

#include "dos/text.h"
#include "tools/standin_names.h"

namespace standin {

namespace {

std::string joinPath(const std::string& directory, const std::string& name) {
  if (directory.empty()) return name;
  if (directory.back() == '/') return directory + name;
  return directory + "/" + name;
}

// A count that changes from one moment to the next.
unsigned long long momentCount() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<unsigned long long>(now.tv_sec) * 1000000000ull +
         static_cast<unsigned long long>(now.tv_nsec);
}

// Twelve hex digits from the moment: names need only be unlikely to
// collide, since the file is created exclusively and retried.
std::string temporaryName(const std::string& prefix, unsigned attempt) {
  const unsigned long long seed =
      momentCount() ^ (static_cast<unsigned long long>(attempt) * 0x9E3779B97F4A7C15ull);
  std::string name = "." + prefix + "-";
  for (int shift = 44; shift >= 0; shift -= 4) name += "0123456789abcdef"[(seed >> shift) & 0xF];
  return name;
}

// Repeats a pread or pwrite of the bytes after the first `done` until all
// `length` bytes at `offset` have moved; false on an error or end of file.
template <typename Transfer>
bool transferAll(std::size_t length, uint64_t offset, Transfer transfer) {
  for (std::size_t done = 0; done < length;) {
    const ssize_t moved = transfer(done, length - done, static_cast<off_t>(offset + done));
    if (moved < 0 && errno == EINTR) continue;
    if (moved <= 0) return false;
    done += static_cast<std::size_t>(moved);
  }
  return true;
}

}  // namespace

EntryStatus entryStatus(const std::string& hostName) {
  EntryStatus status;
  struct stat info {};
  if (::lstat(hostName.c_str(), &info) != 0) return status;
  status.kind = S_ISREG(info.st_mode) ? EntryKind::regularFile : EntryKind::other;
  status.size = static_cast<uint64_t>(info.st_size);
  status.mode = info.st_mode & 07777;
  status.owner = info.st_uid;
  status.group = info.st_gid;
  return status;
}

namespace {

// The first in byte order of the entries of the current directory equal to
// `name` ignoring case; none when the directory cannot be read whole.
std::optional<std::string> firstCaseTwin(const std::string& name) {
  DIR* listing = ::opendir(".");
  if (listing == nullptr) return std::nullopt;
  std::optional<std::string> first;
  errno = 0;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view found(entry->d_name);
    if (dos::equalsIgnoringCase(found, name) && (!first || found < *first))
      first = std::string(found);
  }
  const int error = errno;
  ::closedir(listing);
  return error == 0 ? first : std::nullopt;
}

}  // namespace

NamedEntry findEntry(const std::string& name) {
  NamedEntry entry{name, entryStatus(name)};
  if (entry.status.kind != EntryKind::missing) return entry;
  // A twin gone between the listing and its lstat: the directory is read
  // once more, as the system's lookup reads a stale index again.
  for (int round = 0; round < 2; ++round) {
    const std::optional<std::string> twin = firstCaseTwin(name);
    if (!twin) break;
    const EntryStatus status = entryStatus(*twin);
    if (status.kind != EntryKind::missing) return {*twin, status};
  }
  return entry;
}

std::string whyKept(const EntryStatus& status) {
  if (status.kind == EntryKind::other) return "not a plain file";
  if (status.kind == EntryKind::regularFile && (status.mode & S_IWUSR) == 0) return "read-only";
  return "";
}

InputFile::~InputFile() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

bool InputFile::open(const std::string& hostName, std::string& problem) {
  if (descriptor_ >= 0) ::close(descriptor_);
  kept_.clear();
  // O_NONBLOCK: a FIFO under the name must not hang the open.
  descriptor_ = ::open(hostName.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (descriptor_ < 0)
    return fail(problem, errno == ENOENT  ? "no such file"
                         : errno == ELOOP ? "a link"
                                          : "cannot open");
  struct stat info {};
  if (::fstat(descriptor_, &info) != 0 || !S_ISREG(info.st_mode))
    return fail(problem, "not a plain file");
  size_ = static_cast<uint64_t>(info.st_size);
  modificationTime_ = info.st_mtim.tv_sec;
  return true;
}

void InputFile::keepTail(std::size_t length) {
  const uint64_t start = size_ - std::min<uint64_t>(size_, length);
  std::string tail(static_cast<std::size_t>(size_ - start), '\0');
  if (!readAt(start, tail.data(), tail.size())) return;
  kept_ = std::move(tail);
  keptStart_ = start;
}

const char* InputFile::kept(uint64_t offset, std::size_t length) const {
  if (offset < keptStart_ || offset - keptStart_ > kept_.size() ||
      length > kept_.size() - (offset - keptStart_))
    return nullptr;
  return kept_.data() + (offset - keptStart_);
}

bool InputFile::readAt(uint64_t offset, void* into, std::size_t length) const {
  if (offset > size_ || length > size_ - offset) return false;
  char* bytes = static_cast<char*>(into);
  if (const char* from = kept(offset, length)) {
    std::memcpy(bytes, from, length);
    return true;
  }
  return transferAll(length, offset, [&](std::size_t done, std::size_t left, off_t at) {
    return ::pread(descriptor_, bytes + done, left, at);
  });
}

OutputFile::~OutputFile() {
  if (descriptor_ >= 0) ::close(descriptor_);
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
}

bool OutputFile::create(const std::string& hostDirectory, const std::string& prefix) {
  for (unsigned attempt = 0; attempt < 100; ++attempt) {
    temporary_ = joinPath(hostDirectory, temporaryName(prefix, attempt));
    // O_EXCL: never an existing entry, never through a link planted under the name.
    descriptor_ =
        ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (descriptor_ >= 0) return true;
    if (errno != EEXIST) break;
  }
  temporary_.clear();
  return false;
}

bool OutputFile::write(const void* bytes, std::size_t length) {
  if (!writeAt(written_, bytes, length)) return false;
  written_ += length;
  return true;
}

bool OutputFile::writeAt(uint64_t offset, const void* bytes, std::size_t length) {
  const char* from = static_cast<const char*>(bytes);
  return transferAll(length, offset, [&](std::size_t done, std::size_t left, off_t at) {
    return ::pwrite(descriptor_, from + done, left, at);
  });
}

bool OutputFile::takeModeAndOwner(const EntryStatus& from) {
  if (::fchown(descriptor_, from.owner, from.group) != 0) {
    // Only root may give a file away; anyone else's copy stays their own.
  }
  return ::fchmod(descriptor_, static_cast<mode_t>(from.mode)) == 0;
}

bool OutputFile::commit(const std::string& hostName, bool durable) {
  if (durable && ::fsync(descriptor_) != 0) return false;
  const int descriptor = descriptor_;
  descriptor_ = -1;
  if (::close(descriptor) != 0) return false;
  // rename replaces the directory entry itself, never what a link points at.
  if (::rename(temporary_.c_str(), hostName.c_str()) != 0) return false;
  temporary_.clear();
  return true;
}

void ignoreFileSizeSignal() { std::signal(SIGXFSZ, SIG_IGN); }

std::string directoryOf(const std::string& hostPath) {
  const std::size_t slash = hostPath.rfind('/');
  if (slash == std::string::npos) return "";
  if (slash == 0) return "/";
  return hostPath.substr(0, slash);
}

bool flushDirectory(const std::string& hostDirectory) {
  const int directory = ::open(hostDirectory.empty() ? "." : hostDirectory.c_str(),
                               O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (directory < 0) return false;
  const bool flushed = ::fsync(directory) == 0;
  ::close(directory);
  return flushed;
}

}  // namespace standin
