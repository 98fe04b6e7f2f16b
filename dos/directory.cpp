#include "dos/directory.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <limits>
#include <optional>
#include <set>

#include "dos/file.h"
#include "dos/path.h"
#include "dos/text.h"
#include "names/entry_lookup.h"

namespace dos {
namespace {

constexpr std::size_t longestSearchText = 78;
constexpr std::size_t namePartLength = 8;
constexpr std::size_t extensionLength = 3;

// The blank-padded 8+3 form of a name or pattern: "FOO.ZIP" is "FOO     ZIP".
// "*" fills the rest of its part with "?" and ends that part. Nothing for a
// part that is too long, a second ".", or a character no DOS name holds.
using Padded = std::array<char, namePartLength + extensionLength>;

bool padPart(std::string_view part, char* field, std::size_t length, bool wildcards) {
  std::fill(field, field + length, ' ');
  std::size_t at = 0;
  for (char c : part) {
    if (wildcards && c == '*') {
      std::fill(field + at, field + length, '?');
      return true;
    }
    if (at == length) return false;
    if (!isDosNameCharacter(c) && !(wildcards && c == '?')) return false;
    field[at++] = c;
  }
  return true;
}

std::optional<Padded> padded(std::string_view text, bool wildcards) {
  std::size_t dot = text.find('.');
  std::string_view name = text.substr(0, dot);
  std::string_view extension = dot == std::string_view::npos ? "" : text.substr(dot + 1);
  if (extension.find('.') != std::string_view::npos) return std::nullopt;
  Padded form;
  if (!padPart(name, form.data(), namePartLength, wildcards)) return std::nullopt;
  if (!padPart(extension, form.data() + namePartLength, extensionLength, wildcards))
    return std::nullopt;
  return form;
}

// Everything up to the last "\", "/" or ":", and the name after it.
std::pair<std::string_view, std::string_view> splitPattern(std::string_view pattern) {
  std::size_t cut = pattern.find_last_of("\\/:");
  if (cut == std::string_view::npos) return {"", pattern};
  return {pattern.substr(0, cut + 1), pattern.substr(cut + 1)};
}

// The host directory the directory part names; "" is the current one.
std::string hostDirectoryOf(EntryLookup& lookup, std::string_view directoryPart) {
  if (directoryPart.empty()) return ".";
  return hostPath(lookup, directoryPart);
}

int directoryError(int hostErrno) {
  if (hostErrno == ENOENT || hostErrno == ENOTDIR) return codes::pathNotFound;
  return dosErrorFromErrno(hostErrno);
}

// `dosName` is the name the search reports: the host name, or its alias.
FoundFile foundFile(std::string_view dosName, std::string_view hostName,
                    const struct stat& status) {
  FoundFile found;
  found.name = upperCase(dosName);
  if (!equalsIgnoringCase(dosName, hostName)) found.hostName = hostName;
  found.otherNames = otherNamesOf(status.st_nlink);
  found.size =
      static_cast<uint32_t>(std::min<off_t>(status.st_size, std::numeric_limits<uint32_t>::max()));
  found.lastWrite = FileTime{static_cast<int64_t>(status.st_mtim.tv_sec), status.st_mtim.tv_nsec};
  found.date = packedDosDate(found.lastWrite);
  found.time = packedDosTime(found.lastWrite);
  if ((status.st_mode & S_IWUSR) == 0) found.attributes |= attributes::readOnly;
  return found;
}

// A host name against a pattern of "*" and "?", ignoring letter case.
bool globMatches(std::string_view pattern, std::string_view name) {
  std::size_t p = 0, n = 0;
  std::size_t starAt = std::string_view::npos, resumeAt = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      starAt = p++;
      resumeAt = n;
    } else if (p < pattern.size() &&
               (pattern[p] == '?' || upperCaseByte(pattern[p]) == upperCaseByte(name[n]))) {
      ++p;
      ++n;
    } else if (starAt != std::string_view::npos) {
      p = starAt + 1;
      n = ++resumeAt;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace

bool isDosNameCharacter(char c) {
  if (isAsciiLetter(c) || (c >= '0' && c <= '9')) return true;
  return std::strchr("!#$%&'()-@^_`{}~", c) != nullptr && c != '\0';
}

bool isDosName(std::string_view name) {
  if (name.empty() || name.front() == '.' || name.back() == '.') return false;
  // NUL is the null device under any extension: a file of that name could
  // never be opened, copied or deleted through it.
  if (equalsIgnoringCase(name.substr(0, name.find('.')), "NUL")) return false;
  return padded(name, false).has_value();
}

namespace {

std::set<std::string_view> aliasedNames(const std::vector<EntryLookup::Alias>& aliases) {
  std::set<std::string_view> names;
  for (const EntryLookup::Alias& alias : aliases) names.insert(alias.hostName);
  return names;
}

bool paddedMatches(const Padded& wanted, const Padded& candidate) {
  for (std::size_t i = 0; i < wanted.size(); ++i) {
    const char want = wanted[i];
    if (want != '?' && upperCaseByte(want) != upperCaseByte(candidate[i])) return false;
  }
  return true;
}

}  // namespace

bool directoryWildcardMatches(std::string_view pattern, std::string_view name) {
  auto wanted = padded(pattern, true);
  auto candidate = padded(name, false);
  if (!wanted || !candidate) return false;
  return paddedMatches(*wanted, *candidate);
}

int DirectorySearch::findFirst(std::string_view pattern, FoundFile& found) {
  matches_.clear();
  next_ = 0;
  auto [directoryPart, namePart] = splitPattern(pattern);
  // The directory and the names in it are asked for with no host call of
  // the search's own between them: one moment (entry_lookup.h).
  const EntryLookup::Moment moment(lookup_);
  const std::string directory = hostDirectoryOf(lookup_, directoryPart);
  const int status = namePart.find_first_of("*?") == std::string_view::npos
                         ? findExact(directory, namePart)
                         : findMatching(directory, namePart);
  if (status != 0) return status;
  if (matches_.empty()) return codes::fileNotFound;
  return findNext(found);
}

int DirectorySearch::findExact(const std::string& directory, std::string_view name) {
  // The upper-case form of a name is the first of its case twins in byte
  // order: the entry it means is the first twin, the one a search finds.
  if (isDosName(name)) {
    if (const auto entry = lookup_.find(directory, upperCase(name))) {
      if (S_ISREG(entry->status.st_mode))
        matches_.push_back(foundFile(name, entry->name, entry->status));
      return 0;
    }
  }
  if (lookup_.watched(directory)) return 0;
  struct stat directoryStatus;
  if (::stat(directory.c_str(), &directoryStatus) != 0) return directoryError(errno);
  return S_ISDIR(directoryStatus.st_mode) ? 0 : codes::pathNotFound;
}

int DirectorySearch::findMatching(const std::string& directory, std::string_view namePart) {
  // Host name and what the search reports for it, put in byte order at the end.
  std::vector<std::pair<std::string, FoundFile>> matching;
  std::string previousName;
  const std::optional<Padded> wanted = padded(namePart, true);
  const std::vector<EntryLookup::Alias> aliases = lookup_.aliases(directory);
  const std::set<std::string_view> aliased = aliasedNames(aliases);
  const auto take = [&](std::string_view dosName, const std::string& hostName) {
    const std::optional<Padded> candidate = padded(dosName, false);
    if (!wanted || !candidate || !paddedMatches(*wanted, *candidate)) return;
    struct stat status;
    if (::lstat(joinHostPath(directory, hostName).c_str(), &status) != 0 ||
        !S_ISREG(status.st_mode))
      return;
    matching.emplace_back(hostName, foundFile(dosName, hostName, status));
  };
  const int error = lookup_.visit(directory, [&](const std::string& name) {
    if (!isDosName(name) || aliased.count(name) != 0) return;
    // Case twins lie side by side, the first in byte order first: only it
    // bears the name, and when it is no regular file the name is not seen.
    if (equalsIgnoringCase(name, previousName)) return;
    previousName = name;
    take(name, name);
  });
  if (error != 0) return directoryError(error);
  for (const EntryLookup::Alias& alias : aliases) take(alias.alias, alias.hostName);
  std::sort(matching.begin(), matching.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  matches_.reserve(matching.size());
  for (auto& [name, file] : matching) matches_.push_back(std::move(file));
  return 0;
}

int DirectorySearch::findNext(FoundFile& found) {
  if (next_ >= matches_.size()) return codes::noMoreFiles;
  found = matches_[next_++];
  return 0;
}

std::vector<UnseenFile> unseenFiles(EntryLookup& lookup, std::string_view pattern) {
  const auto parts = splitPattern(pattern);
  const std::string_view namePart = parts.second;
  const std::string directory = hostDirectoryOf(lookup, parts.first);
  std::vector<UnseenFile> unseen;
  std::string previousName;
  const std::vector<EntryLookup::Alias> aliases = lookup.aliases(directory);
  const std::set<std::string_view> aliased = aliasedNames(aliases);
  lookup.visit(directory, [&](const std::string& name) {
    const bool dosName = isDosName(name);
    const std::string folded = upperCase(name);
    const bool twin = dosName && folded == previousName;
    if (dosName) previousName = folded;
    struct stat status;
    if ((dosName && !twin) || aliased.count(name) != 0 || !globMatches(namePart, name) ||
        ::lstat(joinHostPath(directory, name).c_str(), &status) != 0 || !S_ISREG(status.st_mode))
      return;
    unseen.push_back({name, twin ? UnseenFile::Why::caseTwin : UnseenFile::Why::notDosName,
                      otherNamesOf(status.st_nlink)});
  });
  std::sort(unseen.begin(), unseen.end(),
            [](const UnseenFile& a, const UnseenFile& b) { return a.hostName < b.hostName; });
  return unseen;
}

bool fileExistsBySearch(EntryLookup& lookup, std::string_view pattern) {
  if (pattern.empty() || pattern.size() > longestSearchText) return false;
  DirectorySearch search(lookup);
  FoundFile found;
  return search.findFirst(pattern, found) == 0;
}

}  // namespace dos
