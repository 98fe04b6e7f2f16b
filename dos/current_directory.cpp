/*
 * Tells whether a DOS path leads into the process's current directory, and makes host paths
 * absolute. Both tests resolve the DOS text to a host path, then compare device and inode numbers,
 * so spelling and symlinks make no difference.
 */
#include "dos/current_directory.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "dos/path.h"

namespace dos {
namespace {

bool sameDirectoryAsCurrent(const std::string& hostDirectory) {
  struct stat current {};
  struct stat other {};
  if (::stat(".", &current) != 0) return false;
  // stat fails on an empty path, so "." stands in for it.
  if (::stat(hostDirectory.empty() ? "." : hostDirectory.c_str(), &other) != 0) return false;
  return S_ISDIR(other.st_mode) && current.st_dev == other.st_dev && current.st_ino == other.st_ino;
}

}  // namespace

bool isCurrentDirectory(EntryLookup& lookup, std::string_view dosDirectory) {
  return sameDirectoryAsCurrent(hostPath(lookup, dosDirectory));
}

bool fileLeadsIntoCurrentDirectory(EntryLookup& lookup, std::string_view dosFilePath) {
  return sameDirectoryAsCurrent(hostParentDirectory(hostPath(lookup, dosFilePath)));
}

std::string currentHostDirectory() {
  // Given a null buffer, getcwd allocates the result with malloc, so it must be released with
  // free.
  const std::unique_ptr<char, decltype(&std::free)> here(::getcwd(nullptr, 0), &std::free);
  return here == nullptr ? std::string() : std::string(here.get());
}

std::string absoluteFrom(const std::string& currentDirectory, const std::string& hostPath) {
  if (hostPath.empty() || hostPath.front() == '/') return hostPath;
  if (currentDirectory.empty()) return "";
  return joinHostPath(currentDirectory, hostPath);
}

}  // namespace dos
