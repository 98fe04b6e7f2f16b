#pragma once
// One archive found by the scan of the current directory.

#include <cstdint>
#include <string>
#include <vector>

struct ArchiveEntry {
  std::string name;  // NAME.EXT, blank-padded to 12
  int32_t size = 0;
  std::string date;  // MM-DD-YY
  // Where `name` is a short alias (a long name, a later case twin), the host
  // file's own name, for the record; else "".
  std::string hostName{};
};

// Sorted by name; the batch loop walks it from the first entry to the last.
using ArchiveTable = std::vector<ArchiveEntry>;
