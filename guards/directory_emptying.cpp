/*
 * Empties a directory by listing names through its open descriptor and removing each relative to
 * that descriptor, so renaming the directory meanwhile does not redirect the work. emptyDirectory
 * and removeEntries call each other once per level of nesting, with one descriptor held open for
 * each level. A failed removal is remembered while the remaining names are still tried.
 */
#include "guards/directory_emptying.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

namespace dos {

bool entryNames(int directory, std::vector<std::string>& names) {
  names.clear();
  // No second descriptor and no directory stream to set up for each look.
  if (::lseek(directory, 0, SEEK_SET) < 0) return false;
  // The kernel packs records of varying length here and they are read in place, hence the
  // alignment and the step by d_reclen.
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

bool emptyDirectory(int directory) {
  std::vector<std::string> names;
  const bool listed = entryNames(directory, names);
  // Removal stands first in the condition, so names from a listing that broke off are still
  // removed.
  return removeEntries(directory, names) && listed;
}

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
    // The result can be dropped: anything left inside makes the removal of the directory below
    // fail.
    emptyDirectory(inner);
    ::close(inner);
    if (::unlinkat(directory, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) removed = false;
  }
  return removed;
}

bool removeOpenDirectory(int parent, const std::string& name, int directory) {
  struct stat named {};
  struct stat opened {};
  if (::fstatat(parent, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0 ||
      ::fstat(directory, &opened) != 0 || named.st_dev != opened.st_dev ||
      named.st_ino != opened.st_ino)
    return false;
  return ::unlinkat(parent, name.c_str(), AT_REMOVEDIR) == 0;
}

}  // namespace dos
