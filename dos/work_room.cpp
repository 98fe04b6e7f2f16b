#include "dos/work_room.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <utility>

#include "dos/environment.h"
#include "dos/file_access.h"
#include "dos/path.h"
#include "dos/text.h"

namespace dos {
namespace {

// The entry names of the open directory, "." and ".." left out, read from
// its start through the descriptor itself: no second descriptor and no
// directory stream to set up for each look. False when the directory could
// not be read to its end.
bool entryNames(int directory, std::vector<std::string>& names) {
  names.clear();
  if (::lseek(directory, 0, SEEK_SET) < 0) return false;
  alignas(dirent64) char buffer[32768];
  for (;;) {
    const ssize_t got = ::getdents64(directory, buffer, sizeof buffer);
    if (got < 0) return false;
    if (got == 0) return true;
    for (ssize_t at = 0; at < got;) {
      const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
      const std::string_view name = entry->d_name;
      // An entry without an inode number stands for none, as readdir has it.
      if (entry->d_ino != 0 && name != "." && name != "..") names.emplace_back(name);
      at += entry->d_reclen;
    }
  }
}

bool removeEntries(int directory, const std::vector<std::string>& names);

// Removes every entry of the open directory, directories with all they
// hold; a link is removed, never followed. True when nothing is left.
bool emptyDirectory(int directory) {
  std::vector<std::string> names;
  const bool listed = entryNames(directory, names);
  return removeEntries(directory, names) && listed;
}

// Removes the named entries of the open directory as emptyDirectory does;
// an entry already gone counts as removed.
bool removeEntries(int directory, const std::vector<std::string>& names) {
  bool removed = true;
  for (const std::string& name : names) {
    if (::unlinkat(directory, name.c_str(), 0) == 0 || errno == ENOENT) continue;
    const int inner =
        ::openat(directory, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (inner < 0) {
      removed = removed && errno == ENOENT;
      continue;
    }
    // A directory a program left without write permission still empties.
    ::fchmod(inner, S_IRWXU);
    emptyDirectory(inner);
    ::close(inner);
    if (::unlinkat(directory, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) removed = false;
  }
  return removed;
}

// The entry among `names` equal to `name` ignoring letter case, first in
// byte order; "" when there is none.
std::string entryIgnoringCase(const std::vector<std::string>& names, std::string_view name) {
  std::string found;
  for (const std::string& candidate : names) {
    if (equalsIgnoringCase(candidate, name) && (found.empty() || candidate < found))
      found = candidate;
  }
  return found;
}

}  // namespace

WorkRoom::~WorkRoom() { close(); }

WorkRoom::WorkRoom(WorkRoom&& other) noexcept
    : path_(std::exchange(other.path_, {})),
      descriptor_(std::exchange(other.descriptor_, -1)),
      knownEmpty_(std::exchange(other.knownEmpty_, false)) {}

WorkRoom& WorkRoom::operator=(WorkRoom&& other) noexcept {
  if (this != &other) {
    close();
    path_ = std::exchange(other.path_, {});
    descriptor_ = std::exchange(other.descriptor_, -1);
    knownEmpty_ = std::exchange(other.knownEmpty_, false);
  }
  return *this;
}

void WorkRoom::close() {
  if (descriptor_ < 0) return;
  emptyDirectory(descriptor_);
  ::close(descriptor_);
  descriptor_ = -1;
  knownEmpty_ = false;
  ::rmdir(path_.c_str());
  path_.clear();
}

WorkRoom WorkRoom::make(const std::vector<std::string>& servedDirectories, std::string& failure) {
  failure.clear();
  const auto noRoom = [&failure](const std::string& why) {
    failure = "no private working directory could be made" + why;
    return WorkRoom();
  };
  const std::string variable = environmentValue("TMPDIR");
  const std::string named = variable.empty() ? "/tmp" : "TMPDIR=" + variable;
  const std::string parent = canonicalHostPath(variable.empty() ? "/tmp" : variable);
  if (parent.empty()) return noRoom(": " + named + " does not exist");
  for (const std::string& served : servedDirectories) {
    const std::string directory = canonicalHostPath(served.empty() ? "." : dos::hostPath(served));
    if (isWithinHostDirectory(parent, directory))
      return noRoom(": " + named + " lies in a directory uploads pass through (" + directory + ")");
  }
  std::string pattern = joinHostPath(parent, "kelpra-XXXXXX");
  if (::mkdtemp(pattern.data()) == nullptr)
    return noRoom(" in " + parent + ": " + std::generic_category().message(errno));
  WorkRoom room;
  room.descriptor_ = ::open(pattern.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (room.descriptor_ < 0) {
    failure = "the private working directory " + pattern +
              " could not be opened: " + std::generic_category().message(errno);
    ::rmdir(pattern.c_str());
    return WorkRoom();
  }
  room.path_ = pattern;
  // Just made, mode 0700 under a fresh name.
  room.knownEmpty_ = true;
  return room;
}

const std::string& WorkRoom::readyForProgram() {
  // An emptying that left nothing, with no program given the room since,
  // needs no second look: the room is private to the run, so only a program
  // it was given to can fill it; a failed emptying has it looked at again.
  if (descriptor_ >= 0 && !knownEmpty_) clear();
  knownEmpty_ = false;
  return path_;
}

bool WorkRoom::clear() {
  if (descriptor_ < 0) return true;
  knownEmpty_ = emptyDirectory(descriptor_);
  return knownEmpty_;
}

int WorkRoom::takeOut(std::string_view name, File& file) {
  if (descriptor_ < 0) return codes::pathNotFound;
  std::vector<std::string> names;
  const bool listed = entryNames(descriptor_, names);
  std::string entry(name);
  constexpr int flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  int opened = ::openat(descriptor_, entry.c_str(), flags);
  int result = 0;
  if (opened < 0 && errno == ENOENT) {
    entry = entryIgnoringCase(names, name);
    if (entry.empty())
      result = codes::fileNotFound;
    else
      opened = ::openat(descriptor_, entry.c_str(), flags);
  }
  if (opened < 0 && result == 0) result = dosErrorFromErrno(errno);
  // What the room held goes now; the open file stays readable.
  knownEmpty_ = removeEntries(descriptor_, names) && listed;
  if (result != 0) return result;
  struct stat status;
  if (::fstat(opened, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(opened);
    return codes::accessDenied;
  }
  ::fcntl(opened, F_SETFL, ::fcntl(opened, F_GETFL) & ~O_NONBLOCK);
  FileAccess::adopt(file, opened);
  return 0;
}

}  // namespace dos
