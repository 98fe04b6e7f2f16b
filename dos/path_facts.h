#pragma once
// What lies at a DOS path on the host, for a preflight that changes nothing.

#include <string>
#include <string_view>

namespace dos {

enum class PathKind { missing, file, directory, other };

struct PathFacts {
  PathKind kind = PathKind::missing;
  std::string hostPath;   // as path.h maps the text, made absolute
  bool writable = false;  // a file: not read-only (owner write permission);
                          // a directory: new files can be made in it
};

// Follows symlinks, as the services that use the path would.
PathFacts pathFacts(std::string_view dosPath);

}  // namespace dos
