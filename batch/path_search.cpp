#include "batch/path_search.h"

#include "dos/directory.h"
#include "dos/environment.h"

namespace batch {
namespace {

constexpr std::string_view programExtensions[] = {".COM", ".EXE", ".BAT"};

// An empty element is the current directory, one ending in ":" the current
// directory of that drive; any other gets "\" before the name.
std::string directoryPrefix(std::string_view element) {
  std::string prefix(element);
  if (!prefix.empty() && prefix.back() != ':' && prefix.back() != '\\') prefix += '\\';
  return prefix;
}

}  // namespace

std::vector<std::string> pathCandidates(std::string_view fileName, std::string_view pathValue) {
  const std::string list = ";" + std::string(pathValue);
  const bool hasDot = fileName.find('.') != std::string_view::npos;
  std::vector<std::string> candidates;
  std::size_t position = 0;
  // Every element is taken, the last one included; a ";" at the very end
  // leaves nothing after it to take.
  while (position < list.size()) {
    std::size_t end = list.find(';', position);
    if (end == std::string::npos) end = list.size();
    const std::string base =
        directoryPrefix(std::string_view(list).substr(position, end - position)) +
        std::string(fileName);
    position = end + 1;
    if (hasDot) {
      candidates.push_back(base);
    } else {
      for (std::string_view extension : programExtensions)
        candidates.push_back(base + std::string(extension));
    }
  }
  return candidates;
}

std::string findOnPath(dos::EntryLookup& lookup, std::string_view fileName) {
  for (const std::string& candidate : pathCandidates(fileName, dos::environmentValue("PATH")))
    if (dos::fileExistsBySearch(lookup, candidate)) return candidate;
  return "";
}

}  // namespace batch
