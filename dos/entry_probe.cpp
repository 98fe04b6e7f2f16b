#include "dos/entry_probe.h"

#include <dirent.h>

#include <string>

#include "dos/path.h"
#include "dos/text.h"

namespace dos {

bool entryNamedAnyCase(std::string_view dosName) {
  DosPath parsed = parseDosPath(dosName);
  if (parsed.components.empty()) return false;
  const std::string name = parsed.components.back();
  const std::size_t cut = dosName.find_last_of("\\/:");
  const std::string directory =
      cut == std::string_view::npos ? "." : hostPath(dosName.substr(0, cut + 1));
  DIR* listing = ::opendir(directory.empty() ? "." : directory.c_str());
  if (listing == nullptr) return true;
  bool found = false;
  while (const dirent* entry = ::readdir(listing)) {
    if (equalsIgnoringCase(entry->d_name, name)) {
      found = true;
      break;
    }
  }
  ::closedir(listing);
  return found;
}

}  // namespace dos
