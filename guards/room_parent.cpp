/*
 * Judges whether a directory can hold private rooms, and clears out rooms whose runs have died.
 * Removal narrows the entries step by step: by name, by type and owner, by identity once opened,
 * and last by a lock taken without waiting. Everything works from the caller's open directory
 * descriptor, which is not closed here.
 */
#include "guards/room_parent.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "guards/directory_emptying.h"

namespace dos {
namespace {

// "user 1001 (bob)", or the number alone where no name is known.
std::string userText(uid_t user) {
  std::string text = "user " + std::to_string(user);
  struct passwd entry {};
  struct passwd* found = nullptr;
  char buffer[1024];
  // A user without an entry also returns 0, with `found` left null.
  if (::getpwuid_r(user, &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr)
    text += std::string(" (") + found->pw_name + ")";
  return text;
}

bool isAsciiLetterOrDigit(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

}  // namespace

std::string roomParentUnsafety(int parent, unsigned user) {
  struct stat status {};
  if (::fstat(parent, &status) != 0) return "cannot be looked at";
  if (status.st_uid != 0 && status.st_uid != user) {
    return "belongs to " + userText(status.st_uid) + ", neither root nor the run's own " +
           userText(user);
  }
  // Mode 1777, usual for /tmp, passes; 0777 and 0775 do not.
  if ((status.st_mode & (S_IWGRP | S_IWOTH)) != 0 && (status.st_mode & S_ISVTX) == 0)
    return "may be written by other users and has no sticky bit";
  return "";
}

bool isRoomName(std::string_view name) {
  // The length is 7 + 6 = 13, checked first so that the loop sees exactly six characters.
  if (name.size() != roomPrefix.size() + 6 || name.substr(0, roomPrefix.size()) != roomPrefix)
    return false;
  for (const char c : name.substr(roomPrefix.size()))
    if (!isAsciiLetterOrDigit(c)) return false;
  return true;
}

void removeKilledRooms(int parent) {
  std::vector<std::string> names;
  entryNames(parent, names);
  const uid_t own = ::geteuid();
  for (const std::string& name : names) {
    if (!isRoomName(name)) continue;
    // Another directory may take the name between this look and the open, so device and inode are
    // compared again below.
    struct stat named {};
    if (::fstatat(parent, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISDIR(named.st_mode) || named.st_uid != own)
      continue;
    const int room =
        ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (room < 0) continue;
    struct stat opened {};
    // The lock is free only for a room whose run is gone; one being made is
    // locked by its maker, who makes another where it loses the room here.
    if (::fstat(room, &opened) == 0 && opened.st_dev == named.st_dev &&
        opened.st_ino == named.st_ino && opened.st_uid == own &&
        ::flock(room, LOCK_EX | LOCK_NB) == 0) {
      // The lock is held until the room is emptied and removed.
      emptyDirectory(room);
      removeOpenDirectory(parent, name, room);
    }
    ::close(room);
  }
}

}  // namespace dos
