/*
 * Finds the host entries that a DOS name could collide with: it splits off the directory, then
 * tries a watched index, the name's case variants and a full read of the directory in turn. The
 * yes-or-no form rests on that list.
 */
#include "dos/entry_probe.h"

#include <dirent.h>
#include <sys/stat.h>

#include "dos/case_variants.h"
#include "dos/directory_index.h"
#include "dos/path.h"
#include "dos/text.h"

namespace dos {

std::optional<std::vector<std::string>> entriesNamedAnyCase(std::string_view dosName) {
  const DosPath parsed = parseDosPath(dosName);
  if (parsed.components.empty()) return std::vector<std::string>{};
  const std::string& name = parsed.components.back();
  const std::size_t cut = dosName.find_last_of("\\/:");
  const std::string directory =
      cut == std::string_view::npos ? "." : hostPath(dosName.substr(0, cut + 1));
  // An empty list is an answer too and ends the search here; only nullopt goes on to ask the host.
  if (auto watched = watchedEntriesIgnoringCase(directory, name)) return watched;
  // In a large directory the name's case variants are looked up one by one
  // instead of reading every entry.
  struct stat status;
  if (::stat(directory.empty() ? "." : directory.c_str(), &status) == 0 &&
      S_ISDIR(status.st_mode) && variantsCheaperThanListing(status.st_size, name))
    return caseVariantsPresent(directory, name, false);
  DIR* listing = ::opendir(directory.empty() ? "." : directory.c_str());
  if (listing == nullptr) return std::nullopt;
  std::vector<std::string> found;
  while (const dirent* entry = ::readdir(listing))
    if (equalsIgnoringCase(entry->d_name, name)) found.emplace_back(entry->d_name);
  ::closedir(listing);
  return found;
}

bool entryNamedAnyCase(std::string_view dosName) {
  const auto found = entriesNamedAnyCase(dosName);
  return !found || !found->empty();
}

}  // namespace dos
