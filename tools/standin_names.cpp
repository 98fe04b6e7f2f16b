#include "tools/standin_names.h"

#include <cstdio>

#include "dos/path.h"
#include "names/entry_lookup.h"

namespace standin {

bool isPlainName(std::string_view name) {
  if (name.empty() || name == ".") return false;
  // The explicit length 4 keeps the NUL in the set.
  if (name.find_first_of(std::string_view("/\\:\0", 4)) != std::string_view::npos) return false;
  // Refuses "A..B" too.
  return name.find("..") == std::string_view::npos;
}

std::string archiveHostPath(const std::string& argument) {
  if (!argument.empty() && argument.front() == '/') return argument;
  // The program's one lookup, for a name or two: watching a directory
  // would only cost.
  dos::EntryLookup lookup;
  lookup.allowWatches(false);
  return dos::hostPath(lookup, argument);
}

void complain(std::string_view program, std::string_view text) {
  const std::string line = std::string(program) + ": " + std::string(text) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace standin
