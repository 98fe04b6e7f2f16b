#include "dos/current_directory.h"

#include <sys/stat.h>

#include <string>

#include "dos/path.h"

namespace dos {
namespace {

bool sameDirectoryAsCurrent(const std::string& hostDirectory) {
  struct stat current {};
  struct stat other {};
  if (::stat(".", &current) != 0) return false;
  if (::stat(hostDirectory.empty() ? "." : hostDirectory.c_str(), &other) != 0) return false;
  return S_ISDIR(other.st_mode) && current.st_dev == other.st_dev && current.st_ino == other.st_ino;
}

}  // namespace

bool isCurrentDirectory(std::string_view dosDirectory) {
  return sameDirectoryAsCurrent(hostPath(dosDirectory));
}

bool fileLeadsIntoCurrentDirectory(std::string_view dosFilePath) {
  return sameDirectoryAsCurrent(hostParentDirectory(hostPath(dosFilePath)));
}

}  // namespace dos
