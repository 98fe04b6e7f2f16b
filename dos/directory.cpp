#include "dos/directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <limits>
#include <optional>
#include <unordered_set>

#include "dos/file.h"
#include "dos/path.h"
#include "dos/text.h"

namespace dos {
namespace {

constexpr std::size_t longestSearchText = 78;
constexpr std::size_t namePartLength = 8;
constexpr std::size_t extensionLength = 3;

bool isNameCharacter(char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  return std::strchr("!#$%&'()-@^_`{}~", c) != nullptr && c != '\0';
}

// The blank-padded 8+3 form of a name or spec: "FOO.ZIP" is "FOO     ZIP".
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
    if (!isNameCharacter(c) && !(wildcards && c == '?')) return false;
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

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Everything up to the last "\", "/" or ":", and the name after it.
std::pair<std::string_view, std::string_view> splitSpec(std::string_view spec) {
  std::size_t cut = spec.find_last_of("\\/:");
  if (cut == std::string_view::npos) return {"", spec};
  return {spec.substr(0, cut + 1), spec.substr(cut + 1)};
}

// The host directory the directory part names; "" is the current one.
std::string hostDirectoryOf(std::string_view directoryPart) {
  if (directoryPart.empty()) return ".";
  return hostPath(directoryPart);
}

int directoryError(int hostErrno) {
  if (hostErrno == ENOENT || hostErrno == ENOTDIR) return codes::pathNotFound;
  return dosErrorFromErrno(hostErrno);
}

FoundFile foundFile(std::string_view hostName, const struct stat& status) {
  FoundFile found;
  found.name = upperCase(hostName);
  constexpr auto largest = std::numeric_limits<uint32_t>::max();
  found.size = status.st_size > static_cast<off_t>(largest) ? largest
                                                            : static_cast<uint32_t>(status.st_size);
  found.lastWrite = FileTime{static_cast<int64_t>(status.st_mtim.tv_sec), status.st_mtim.tv_nsec};
  found.date = packedDosDate(found.lastWrite);
  found.time = packedDosTime(found.lastWrite);
  found.attributes = attributes::archive;
  if ((status.st_mode & S_IWUSR) == 0) found.attributes |= attributes::readOnly;
  return found;
}

}  // namespace

bool isDosName(std::string_view name) {
  if (name.empty() || name.front() == '.' || name.back() == '.') return false;
  // NUL is the null device under any extension: a file of that name could
  // never be opened, copied or deleted through it.
  if (equalsIgnoringCase(name.substr(0, name.find('.')), "NUL")) return false;
  return padded(name, false).has_value();
}

bool wildcardMatches(std::string_view spec, std::string_view name) {
  auto pattern = padded(spec, true);
  auto candidate = padded(name, false);
  if (!pattern || !candidate) return false;
  for (std::size_t i = 0; i < pattern->size(); ++i) {
    char want = (*pattern)[i];
    if (want != '?' && upper(want) != upper((*candidate)[i])) return false;
  }
  return true;
}

int DirectorySearch::findFirst(std::string_view dosSpec, FoundFile& found) {
  matches_.clear();
  next_ = 0;
  auto [directoryPart, namePart] = splitSpec(dosSpec);
  std::string directory = hostDirectoryOf(directoryPart);

  DIR* listing = ::opendir(directory.c_str());
  if (listing == nullptr) return directoryError(errno);
  std::vector<std::string> names;
  errno = 0;
  while (const dirent* entry = ::readdir(listing)) names.emplace_back(entry->d_name);
  if (errno != 0) {
    int error = errno;
    ::closedir(listing);
    return dosErrorFromErrno(error);
  }
  // Byte order makes the listing repeatable, and puts first the entry that
  // path mapping gives a DOS name: the others of that name stay unseen.
  std::sort(names.begin(), names.end());
  std::unordered_set<std::string> taken;
  for (const std::string& name : names) {
    if (!isDosName(name) || !wildcardMatches(namePart, name)) continue;
    if (!taken.insert(upperCase(name)).second) continue;
    struct stat status;
    if (::fstatat(::dirfd(listing), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(status.st_mode)) continue;
    matches_.push_back(foundFile(name, status));
  }
  ::closedir(listing);
  if (matches_.empty()) return codes::fileNotFound;
  return findNext(found);
}

int DirectorySearch::findNext(FoundFile& found) {
  if (next_ >= matches_.size()) return codes::noMoreFiles;
  found = matches_[next_++];
  return 0;
}

bool fileExistsBySearch(std::string_view dosSpec) {
  if (dosSpec.empty() || dosSpec.size() > longestSearchText) return false;
  DirectorySearch search;
  FoundFile found;
  return search.findFirst(dosSpec, found) == 0;
}

}  // namespace dos
