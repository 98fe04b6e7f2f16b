#pragma once
// DOS path texts on the host tree.
//
// "\" and "/" both separate components. A drive prefix (a letter and ":")
// names the one host tree: "C:\BBS" is "/BBS"; "C:NAME" and "C:" are relative
// to the current directory. Each component is matched against its directory
// ignoring ASCII letter case: an exact match wins, otherwise the first entry
// in byte order; a component with no match is kept as written. The device
// name NUL (with or without an extension, in any directory) is the null
// device. Length limits apply to the DOS text before mapping; this layer
// does not impose them.

#include <string>
#include <string_view>
#include <vector>

#include "names/entry_lookup.h"
#include "names/file_system.h"
#include "names/host_path.h"

namespace dos {

struct DosPath {
  bool rooted = false;                  // began with a separator after the drive
  std::vector<std::string> components;  // empty components dropped
};

// Pure: the text taken apart, nothing consulted.
DosPath parseDosPath(std::string_view dosPath);

bool isNullDevice(std::string_view dosPath);

// The host path the DOS text names, consulting the host directories for the
// letter case of each component. "" stays "" (no name at all).
std::string hostPath(EntryLookup& lookup, std::string_view dosPath);

// hostPath, and whether the run knows for certain, without asking the host,
// that no entry bears the last component while its directory exists.
struct ResolvedPath {
  std::string host;
  bool absent = false;
};
ResolvedPath resolveHostPath(EntryLookup& lookup, std::string_view dosPath);

// The absolute host path with every link, "." and ".." resolved; "" when it
// leads nowhere.
std::string canonicalHostPath(const std::string& hostPath);
// True for the canonical `directory` itself and everything below it.
bool isWithinHostDirectory(const std::string& path, const std::string& directory);

// The file system a DOS path lies on (names/file_system.h); "" is the
// current directory.
FileSystem fileSystemOf(EntryLookup& lookup, std::string_view dosPath);

}  // namespace dos
