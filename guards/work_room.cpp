#include "guards/work_room.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <utility>

#include "dos/environment.h"
#include "dos/file_access.h"
#include "dos/path.h"
#include "guards/directory_emptying.h"
#include "guards/random_name.h"
#include "guards/room_parent.h"
#include "names/entry_lookup.h"

namespace dos {
namespace {

// The file that shows whether a program can write in the room, and how much.
constexpr const char* probeName = "kelpra-probe";
constexpr std::size_t probeSize = 64 * 1024;

// A room made under the open `parent` and locked for the run, mode 0700
// under a fresh name; its descriptor, or -1 with errno set. Another run's
// sweep may take a room between its making and its lock: then the lock is
// not had, or the room is gone once it is, and another is made. What is
// found under the name is the room only while it is an empty directory of
// the run's user: where the room was renamed away and something else put
// in its place, another is made and the stranger left alone.
int makeLockedRoom(int parent, std::string& name) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = randomName(roomPrefix);
    if (::mkdirat(parent, name.c_str(), S_IRWXU) != 0) {
      if (errno == EEXIST) continue;
      return -1;
    }
    const int room =
        ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (room < 0) {
      if (errno == ENOENT || errno == ELOOP || errno == ENOTDIR) continue;
      const int failure = errno;
      ::unlinkat(parent, name.c_str(), AT_REMOVEDIR);
      errno = failure;
      return -1;
    }
    // A file system without locks keeps the room unlocked, and no sweep
    // can take a lock on it either.
    const bool taken = ::flock(room, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    struct stat status {};
    std::vector<std::string> names;
    if (taken || ::fstat(room, &status) != 0 || status.st_nlink == 0 ||
        status.st_uid != ::geteuid() || !entryNames(room, names) || !names.empty()) {
      ::close(room);
      continue;
    }
    // Whatever the umask.
    ::fchmod(room, S_IRWXU);
    return room;
  }
  errno = EEXIST;
  return -1;
}

}  // namespace

WorkRoom::~WorkRoom() { close(); }

WorkRoom::WorkRoom(WorkRoom&& other) noexcept { swap(other); }

WorkRoom& WorkRoom::operator=(WorkRoom&& other) noexcept {
  if (this != &other) {
    close();
    swap(other);
  }
  return *this;
}

void WorkRoom::swap(WorkRoom& other) noexcept {
  std::swap(path_, other.path_);
  std::swap(parent_, other.parent_);
  std::swap(name_, other.name_);
  std::swap(parentDescriptor_, other.parentDescriptor_);
  std::swap(descriptor_, other.descriptor_);
  std::swap(knownEmpty_, other.knownEmpty_);
}

void WorkRoom::close() {
  if (descriptor_ >= 0) {
    emptyDirectory(descriptor_);
    removeOpenDirectory(parentDescriptor_, name_, descriptor_);
    // The lock goes last, so no other run's sweep meets the room half gone.
    ::close(descriptor_);
  }
  if (parentDescriptor_ >= 0) ::close(parentDescriptor_);
  descriptor_ = parentDescriptor_ = -1;
  path_.clear();
  parent_.clear();
  name_.clear();
  knownEmpty_ = false;
}

WorkRoom WorkRoom::make(EntryLookup& lookup, const std::vector<std::string>& servedDirectories,
                        std::string& failure, KilledRooms killedRooms,
                        std::optional<unsigned> boardUser) {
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
    const std::string directory =
        canonicalHostPath(served.empty() ? "." : dos::hostPath(lookup, served));
    if (isWithinHostDirectory(parent, directory))
      return noRoom(": " + named + " lies in a directory uploads pass through (" + directory + ")");
  }
  // From here on the parent is the directory opened now, whatever its path
  // comes to name.
  WorkRoom room;
  room.parentDescriptor_ = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (room.parentDescriptor_ < 0)
    return noRoom(" in " + parent + ": " + std::generic_category().message(errno));
  if (const std::string unsafety =
          roomParentUnsafety(room.parentDescriptor_, boardUser.value_or(::geteuid()));
      !unsafety.empty()) {
    return noRoom(": " + named + " " + unsafety +
                  ", so another user could put a directory or a link of their own in the room's "
                  "place. TMPDIR must name a directory that belongs to root or to the run's user "
                  "and that no other user may write, unless it has the sticky bit (as /tmp has)");
  }
  if (killedRooms == KilledRooms::removed) removeKilledRooms(room.parentDescriptor_);
  room.descriptor_ = makeLockedRoom(room.parentDescriptor_, room.name_);
  if (room.descriptor_ < 0)
    return noRoom(" in " + parent + ": " + std::generic_category().message(errno));
  room.parent_ = parent;
  room.path_ = joinHostPath(parent, room.name_);
  // Just made, mode 0700 under a fresh name.
  room.knownEmpty_ = true;
  return room;
}

int WorkRoom::readyForProgram() {
  // An emptying that left nothing, with no program given the room since,
  // needs no second look: the room is private to the run, so only a program
  // it was given to can fill it; a failed emptying has it looked at again.
  if (descriptor_ >= 0 && !knownEmpty_) clear();
  knownEmpty_ = false;
  return descriptor_;
}

std::string WorkRoom::writeProblem() {
  if (descriptor_ < 0) return "";
  const int probe =
      ::openat(descriptor_, probeName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  int problem = probe < 0 ? errno : 0;
  if (probe >= 0) {
    static const char zeros[8192] = {};
    // A short write is followed by one that says why.
    for (std::size_t written = 0; problem == 0 && written < probeSize;) {
      const ssize_t put = ::write(probe, zeros, std::min(sizeof zeros, probeSize - written));
      if (put > 0)
        written += static_cast<std::size_t>(put);
      else
        problem = put < 0 ? errno : ENOSPC;
    }
    ::close(probe);
    if (::unlinkat(descriptor_, probeName, 0) != 0) knownEmpty_ = false;
  }
  if (problem == 0) return "";
  const std::string room = "the private room under " + parent_;
  if (problem == ENOSPC || problem == EDQUOT) return room + " is full";
  return room + " cannot be written (" + std::generic_category().message(problem) + ")";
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
  // The lookup's rule chooses among the names read through the descriptor;
  // the name as given is tried should the listing have come up short.
  const FoldedNames listing(names.begin(), names.end());
  const std::string* meant = entryMeant(listing, name);
  const std::string entry = meant != nullptr ? *meant : std::string(name);
  const int opened = ::openat(descriptor_, entry.c_str(),
                              O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  const int result = opened < 0 ? dosErrorFromErrno(errno) : 0;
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
