#include "dos/short_names.h"

#include <sys/stat.h>

#include <algorithm>
#include <set>
#include <vector>

#include "dos/directory.h"
#include "dos/path.h"
#include "dos/text.h"
#include "names/entry_lookup.h"

namespace dos {
namespace {

constexpr std::string_view uploadExtension = ".zip";
constexpr std::size_t namePartLength = 8;

// The current directory, as the directory search names it.
const std::string here = ".";

bool needsNoAlias(const std::string& name, const std::string& previousDosName) {
  return isDosName(name) && !equalsIgnoringCase(name, previousDosName);
}

// A regular file with no other name: one that may be an upload.
bool isSoleRegularFile(const std::string& name) {
  struct stat status;
  return ::lstat(joinHostPath(here, name).c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
         status.st_nlink == 1;
}

}  // namespace

bool isUploadName(std::string_view hostName) {
  return hostName.size() >= uploadExtension.size() && hostName.front() != '.' &&
         equalsIgnoringCase(hostName.substr(hostName.size() - uploadExtension.size()),
                            uploadExtension);
}

std::string shortNameBasis(std::string_view hostName) {
  std::string basis;
  for (const char c : hostName.substr(
           0, hostName.size() - std::min<std::size_t>(hostName.size(), uploadExtension.size()))) {
    if (c == ' ' || c == '.') continue;
    basis += isDosNameCharacter(c) ? upperCaseByte(c) : '_';
  }
  return basis.empty() ? "_" : basis;
}

std::string shortAlias(std::string_view basis, unsigned n) {
  const std::string tail = "~" + std::to_string(n);
  if (tail.size() > namePartLength) return "";
  return std::string(basis.substr(0, namePartLength - tail.size())) + tail + ".ZIP";
}

void giveShortNames(EntryLookup& lookup, const AliasTest& accepts) {
  lookup.clearAliases(here);
  std::vector<std::string> wanting;
  std::string previousDosName;
  // Folded order puts case twins side by side, the first in byte order first.
  const int error = lookup.visit(here, [&](const std::string& name) {
    const bool plain = needsNoAlias(name, previousDosName);
    if (isDosName(name)) previousDosName = name;
    if (!plain && isUploadName(name) && isSoleRegularFile(name)) wanting.push_back(name);
  });
  if (error != 0) return;
  std::sort(wanting.begin(), wanting.end());

  std::set<std::string> given;
  for (const std::string& name : wanting) {
    const std::string basis = shortNameBasis(name);
    // Each n passed over is held by an entry, an alias or a file the caller
    // turns down, of which there are only so many: the loop ends.
    for (unsigned n = 1;; ++n) {
      const std::string alias = shortAlias(basis, n);
      if (alias.empty()) break;
      if (given.count(alias) != 0 || !lookup.twins(here, alias).empty()) continue;
      lookup.addAlias(here, alias, name);
      if (accepts(alias)) {
        given.insert(alias);
        break;
      }
      lookup.dropAlias(here, alias);
    }
  }
}

}  // namespace dos
