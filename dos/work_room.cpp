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

// The entry names of the open directory, "." and ".." left out.
std::vector<std::string> entryNames(int directory) {
  const int listingDescriptor = ::dup(directory);
  if (listingDescriptor < 0) return {};
  DIR* listing = ::fdopendir(listingDescriptor);
  if (listing == nullptr) {
    ::close(listingDescriptor);
    return {};
  }
  // The duplicate shares the position of every earlier listing.
  ::rewinddir(listing);
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
  }
  ::closedir(listing);
  return names;
}

// Removes every entry of the open directory, directories with all they
// hold; a link is removed, never followed.
void removeEntries(int directory) {
  for (const std::string& name : entryNames(directory)) {
    if (::unlinkat(directory, name.c_str(), 0) == 0) continue;
    const int inner =
        ::openat(directory, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (inner < 0) continue;
    // A directory a program left without write permission still empties.
    ::fchmod(inner, S_IRWXU);
    removeEntries(inner);
    ::close(inner);
    ::unlinkat(directory, name.c_str(), AT_REMOVEDIR);
  }
}

// The entry of the open directory equal to `name` ignoring letter case,
// first in byte order; "" when there is none.
std::string entryIgnoringCase(int directory, std::string_view name) {
  std::string found;
  for (const std::string& candidate : entryNames(directory)) {
    if (equalsIgnoringCase(candidate, name) && (found.empty() || candidate < found))
      found = candidate;
  }
  return found;
}

}  // namespace

WorkRoom::~WorkRoom() { close(); }

WorkRoom::WorkRoom(WorkRoom&& other) noexcept
    : path_(std::exchange(other.path_, {})), descriptor_(std::exchange(other.descriptor_, -1)) {}

WorkRoom& WorkRoom::operator=(WorkRoom&& other) noexcept {
  if (this != &other) {
    close();
    path_ = std::exchange(other.path_, {});
    descriptor_ = std::exchange(other.descriptor_, -1);
  }
  return *this;
}

void WorkRoom::close() {
  if (descriptor_ < 0) return;
  removeEntries(descriptor_);
  ::close(descriptor_);
  descriptor_ = -1;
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
  return room;
}

void WorkRoom::clear() {
  if (descriptor_ >= 0) removeEntries(descriptor_);
}

int WorkRoom::openForReading(std::string_view name, File& file) {
  if (descriptor_ < 0) return codes::pathNotFound;
  std::string entry(name);
  constexpr int flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
  int opened = ::openat(descriptor_, entry.c_str(), flags);
  if (opened < 0 && errno == ENOENT) {
    entry = entryIgnoringCase(descriptor_, name);
    if (entry.empty()) return codes::fileNotFound;
    opened = ::openat(descriptor_, entry.c_str(), flags);
  }
  if (opened < 0) return dosErrorFromErrno(errno);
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
