#include "names/host_path.h"

namespace dos {

void appendHostName(std::string& path, std::string_view name) {
  if (!path.empty() && path.back() != '/') path += '/';
  path.append(name);
}

std::string joinHostPath(const std::string& directory, std::string_view name) {
  std::string path;
  path.reserve(directory.size() + 1 + name.size());
  path = directory;
  appendHostName(path, name);
  return path;
}

std::string hostParentDirectory(const std::string& hostPath) {
  const std::size_t slash = hostPath.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : hostPath.substr(0, slash);
}

}  // namespace dos
