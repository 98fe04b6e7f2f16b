#include "guards/staged_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "dos/file_access.h"
#include "dos/path.h"
#include "guards/random_name.h"
#include "names/entry_lookup.h"

namespace dos {
namespace {

constexpr std::string_view stagedPrefix = ".kelpra-";

// The mode an ordinary create would give. The mask is read once: nothing in
// this program sets it, and reading it means setting it twice.
mode_t creationMode() {
  static const mode_t mask = [] {
    const mode_t current = ::umask(0);
    ::umask(current);
    return current;
  }();
  return 0666 & ~mask;
}

// RENAME_NOREPLACE where the file system offers it, else a hard link, which
// refuses an existing name as well.
int renameWithoutReplacing(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  ::unlink(from.c_str());
  return 0;
}

void closeBoth(int& descriptor, int& lock) {
  if (descriptor >= 0) ::close(descriptor);
  if (lock >= 0) ::close(lock);
  descriptor = lock = -1;
}

// The file is made without a name, locked, and only then linked in under a
// temporary name: no sweep of another run can ever find it unlocked. The
// mode is an ordinary create's.
int createLocked(const std::string& directory, std::string& temporary, int& descriptor, int& lock) {
  descriptor = ::open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
  if (descriptor < 0) return errno;
  lock = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
  if (lock < 0 || ::flock(lock, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    closeBoth(descriptor, lock);
    return error;
  }
  const std::string unnamed = "/proc/self/fd/" + std::to_string(descriptor);
  for (int tries = 0; tries < 100; ++tries) {
    std::string name = joinHostPath(directory, randomName(stagedPrefix));
    if (::linkat(AT_FDCWD, unnamed.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      temporary = std::move(name);
      return 0;
    }
    if (errno != EEXIST) break;
  }
  const int error = errno;
  closeBoth(descriptor, lock);
  // Without /proc the file cannot be named: made the other way instead.
  return error == ENOENT ? EOPNOTSUPP : error;
}

// Where a file system cannot make a file without a name: created under its
// temporary name, then locked, so that for that moment a sweep of another
// run sharing the directory may take it for a killed run's and remove it;
// the publish then fails and the copy is not taken.
int createThenLock(const std::string& directory, std::string& temporary, int& descriptor,
                   int& lock) {
  std::string pattern = joinHostPath(directory, stagedPrefix) + "XXXXXX";
  descriptor = ::mkostemp(pattern.data(), O_CLOEXEC);
  if (descriptor < 0) return errno;
  lock = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
  if (lock < 0 || ::flock(lock, LOCK_EX | LOCK_NB) != 0 ||
      ::fchmod(descriptor, creationMode()) != 0) {
    const int error = errno;
    ::unlink(pattern.c_str());
    closeBoth(descriptor, lock);
    return error;
  }
  temporary = pattern;
  return 0;
}

}  // namespace

StagedFile::~StagedFile() { discard(); }

int StagedFile::create(std::string_view dosName, File& file) {
  discard();
  const std::string host = hostPath(lookup_, dosName);
  if (host.empty() || isNullDevice(dosName)) return codes::fileNotFound;
  const std::string directory = hostParentDirectory(host);
  int descriptor = -1;
  int error = createLocked(directory, temporary_, descriptor, lock_);
  if (error == EISDIR || error == EOPNOTSUPP || error == EINVAL)
    error = createThenLock(directory, temporary_, descriptor, lock_);
  if (error != 0) {
    struct stat parent;
    if (error == ENOENT && ::stat(directory.c_str(), &parent) != 0) return codes::pathNotFound;
    return dosErrorFromErrno(error);
  }
  final_ = host;
  lookup_.noteCreated(temporary_);
  FileAccess::adopt(file, descriptor);
  return 0;
}

int StagedFile::publish() {
  if (temporary_.empty()) return codes::invalidHandle;
  const int error = renameWithoutReplacing(temporary_, final_);
  if (error != 0) {
    discard();
    return error == EEXIST ? codes::fileExists : dosErrorFromErrno(error);
  }
  lookup_.noteRemoved(temporary_);
  lookup_.noteCreated(final_);
  temporary_.clear();
  ::close(lock_);
  lock_ = -1;
  return flushHostDirectory(lookup_, hostParentDirectory(final_));
}

void StagedFile::discard() {
  if (!temporary_.empty() && ::unlink(temporary_.c_str()) == 0) lookup_.noteRemoved(temporary_);
  temporary_.clear();
  if (lock_ >= 0) ::close(lock_);
  lock_ = -1;
}

void sweepStagedFiles(EntryLookup& lookup, std::string_view dosDirectory) {
  const std::string directory = dosDirectory.empty() ? "." : hostPath(lookup, dosDirectory);
  // Through the run's index: the read serves the run's later lookups too.
  std::vector<std::string> names;
  lookup.visit(directory, [&names](const std::string& name) {
    if (name.starts_with(stagedPrefix)) names.push_back(name);
  });
  for (const std::string& name : names) {
    const std::string host = joinHostPath(directory, name);
    const int descriptor =
        ::open(host.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) continue;
    struct stat opened, named;
    // Only a file nobody holds locked, and still the one under that name.
    if (::fstat(descriptor, &opened) == 0 && S_ISREG(opened.st_mode) &&
        ::flock(descriptor, LOCK_EX | LOCK_NB) == 0 && ::lstat(host.c_str(), &named) == 0 &&
        named.st_dev == opened.st_dev && named.st_ino == opened.st_ino &&
        ::unlink(host.c_str()) == 0)
      lookup.noteRemoved(host);
    ::close(descriptor);
  }
}

}  // namespace dos
