#pragma once
// What lies at a DOS path on the host, for a preflight that changes nothing.

#include <string>
#include <string_view>

namespace dos {

class EntryLookup;

enum class PathKind { missing, file, directory, other };

struct PathFacts {
  PathKind kind = PathKind::missing;
  std::string hostPath;   // as path.h maps the text, made absolute
  bool writable = false;  // for the board's user (board_user.h): a file not
                          // read-only (owner write permission) that it may
                          // write; a directory it may make new files in
  bool readOnly = false;  // a file without owner write permission
};

// Follows symlinks, as the services that use the path would.
PathFacts pathFacts(EntryLookup& lookup, std::string_view dosPath);

// True when the file system holding the host path has not one block left
// that the board's user may fill (root's reserve counts only for root): no
// new data goes there. False where that cannot be asked.
bool fileSystemFull(const std::string& hostPath);

}  // namespace dos
