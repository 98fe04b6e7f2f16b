#include "dos/directory_index.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <vector>

#include "dos/case_variants.h"
#include "dos/directory_watch.h"
#include "dos/path.h"
#include "dos/text.h"

namespace dos {
namespace {

// Longer than the timer tick of any kernel the program meets (100 Hz gives
// 10 ms), so that a last-write time this close to a read may share its tick.
constexpr int64_t racyNanoseconds = 50'000'000;

unsigned char folded(char c) { return static_cast<unsigned char>(upperCaseByte(c)); }

// <0, 0, >0 as `a` sorts before, with, or after `b` ignoring letter case.
int compareFolded(std::string_view a, std::string_view b) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    if (folded(a[i]) != folded(b[i])) return folded(a[i]) < folded(b[i]) ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

bool indexOrder(const std::string& a, const std::string& b) {
  const int byFold = compareFolded(a, b);
  return byFold != 0 ? byFold < 0 : a < b;
}

struct Stamp {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  int64_t seconds = 0;
  long nanoseconds = 0;
  bool operator==(const Stamp&) const = default;
};

int64_t nanosecondsOf(int64_t seconds, long nanoseconds) {
  return seconds * 1'000'000'000 + nanoseconds;
}

struct Index {
  Stamp stamp;
  std::vector<std::string> names;
  // Removed since the read: marked, not erased, so that a removal moves none
  // of the names behind it. Swept out once they are half of the index.
  std::vector<bool> gone;
  std::size_t goneCount = 0;
  // Created since the read, in index order: kept apart so that a creation
  // moves none of the names either, and merged in once they grow past the
  // square root of the index.
  std::vector<std::string> added;
  // A watched directory reports its changes (directory_watch.h): its index
  // is fresh without a look at its stamp.
  int watch = -1;
  // Changed so shortly before the read that a change in the same tick
  // would not show: read again once the tick has certainly passed.
  bool racy = false;
  int64_t settledAt = 0;
  bool stale = false;                   // an entry it holds is gone
  std::optional<Stamp> afterOwnChange;  // the stamp the run's last own change left
};

std::vector<Index>& indexes() {
  static std::vector<Index> all;
  return all;
}

long readCount = 0;

const char* orCurrent(const std::string& hostDirectory) {
  return hostDirectory.empty() ? "." : hostDirectory.c_str();
}

int stampOf(const std::string& hostDirectory, Stamp& stamp) {
  struct stat status;
  if (::stat(orCurrent(hostDirectory), &status) != 0) return errno;
  if (!S_ISDIR(status.st_mode)) return ENOTDIR;
  stamp = Stamp{status.st_dev, status.st_ino, status.st_size, status.st_mtim.tv_sec,
                status.st_mtim.tv_nsec};
  return 0;
}

Index* indexOf(const Stamp& stamp) {
  for (Index& index : indexes()) {
    if (index.stamp.device == stamp.device && index.stamp.inode == stamp.inode) return &index;
  }
  return nullptr;
}

int readInto(const std::string& hostDirectory, const Stamp& stamp, Index& index) {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  // Watched before the read: a change made while it runs is reported after
  // it, and applying it again to what the read saw gives the same names.
  if (index.watch < 0) index.watch = watchDirectory(hostDirectory);
  DIR* listing = ::opendir(orCurrent(hostDirectory));
  if (listing == nullptr) return errno;
  ++readCount;
  std::vector<std::string> names;
  errno = 0;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view name(entry->d_name);
    if (name != "." && name != "..") names.emplace_back(name);
  }
  const int error = errno;
  ::closedir(listing);
  if (error != 0) return error;
  std::sort(names.begin(), names.end(), indexOrder);
  index.names = std::move(names);
  index.gone.assign(index.names.size(), false);
  index.goneCount = 0;
  index.added.clear();
  index.stamp = stamp;
  const bool ownStamp = index.afterOwnChange && *index.afterOwnChange == stamp;
  const int64_t settled = nanosecondsOf(stamp.seconds, stamp.nanoseconds) + racyNanoseconds;
  index.racy = index.watch < 0 && !ownStamp && settled > nanosecondsOf(now.tv_sec, now.tv_nsec);
  index.settledAt = settled;
  index.stale = false;
  return 0;
}

bool settled(const Index& index) {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return nanosecondsOf(now.tv_sec, now.tv_nsec) >= index.settledAt;
}

void applyWatchReports();

bool fresh(const Index* index, const Stamp& stamp) {
  if (index == nullptr) return false;
  if (index->watch >= 0) {
    applyWatchReports();
    return !index->stale;
  }
  return !index->stale && index->stamp == stamp && (!index->racy || !settled(*index));
}

// The index of the directory as it is now, read or read again as needed.
Index* currentIndex(const std::string& hostDirectory, int& error) {
  Stamp stamp;
  error = stampOf(hostDirectory, stamp);
  if (error != 0) return nullptr;
  Index* index = indexOf(stamp);
  if (fresh(index, stamp)) return index;
  if (index == nullptr) {
    indexes().emplace_back();
    index = &indexes().back();
  }
  error = readInto(hostDirectory, stamp, *index);
  if (error == 0) return index;
  indexes().erase(indexes().begin() + (index - indexes().data()));
  return nullptr;
}

std::vector<std::string>::const_iterator firstFolded(const std::vector<std::string>& names,
                                                     std::string_view name) {
  return std::lower_bound(names.begin(), names.end(), name,
                          [](const std::string& entry, std::string_view wanted) {
                            return compareFolded(entry, wanted) < 0;
                          });
}

// Every entry equal to `name` ignoring case, in byte order.
std::vector<std::string> allMatches(const Index& index, std::string_view name) {
  std::vector<std::string> found;
  for (auto at = firstFolded(index.names, name);
       at != index.names.end() && compareFolded(*at, name) == 0; ++at) {
    if (!index.gone[static_cast<std::size_t>(at - index.names.begin())]) found.push_back(*at);
  }
  for (auto at = firstFolded(index.added, name);
       at != index.added.end() && compareFolded(*at, name) == 0; ++at)
    found.push_back(*at);
  std::sort(found.begin(), found.end());
  return found;
}

std::optional<std::string> lookUp(const Index& index, std::string_view name) {
  std::optional<std::string> first;
  for (auto at = firstFolded(index.names, name);
       at != index.names.end() && compareFolded(*at, name) == 0; ++at) {
    if (index.gone[static_cast<std::size_t>(at - index.names.begin())]) continue;
    first = *at;
    break;
  }
  const auto added = firstFolded(index.added, name);
  if (added != index.added.end() && compareFolded(*added, name) == 0 && (!first || *added < *first))
    first = *added;
  return first;
}

// Where `name` lies in `names`, or would.
std::size_t placeIn(const std::vector<std::string>& names, const std::string& name) {
  return static_cast<std::size_t>(std::lower_bound(names.begin(), names.end(), name, indexOrder) -
                                  names.begin());
}

// The names read and the names added since, as one sorted list.
void mergeAdded(Index& index) {
  if (index.added.empty() && index.goneCount == 0) return;
  std::vector<std::string> merged;
  merged.reserve(index.names.size() - index.goneCount + index.added.size());
  std::size_t next = 0;
  for (std::size_t i = 0; i < index.names.size(); ++i) {
    if (index.gone[i]) continue;
    while (next < index.added.size() && indexOrder(index.added[next], index.names[i]))
      merged.push_back(std::move(index.added[next++]));
    merged.push_back(std::move(index.names[i]));
  }
  while (next < index.added.size()) merged.push_back(std::move(index.added[next++]));
  index.names = std::move(merged);
  index.gone.assign(index.names.size(), false);
  index.goneCount = 0;
  index.added.clear();
}

void insertName(Index& index, const std::string& name) {
  const std::size_t at = placeIn(index.names, name);
  if (at < index.names.size() && index.names[at] == name) {
    if (index.gone[at]) --index.goneCount;
    index.gone[at] = false;
    return;
  }
  const std::size_t place = placeIn(index.added, name);
  if (place < index.added.size() && index.added[place] == name) return;
  index.added.insert(index.added.begin() + static_cast<std::ptrdiff_t>(place), name);
  if (index.added.size() > 32 && index.added.size() * index.added.size() > index.names.size())
    mergeAdded(index);
}

void removeName(Index& index, const std::string& name) {
  const std::size_t place = placeIn(index.added, name);
  if (place < index.added.size() && index.added[place] == name) {
    index.added.erase(index.added.begin() + static_cast<std::ptrdiff_t>(place));
    return;
  }
  const std::size_t at = placeIn(index.names, name);
  if (at == index.names.size() || index.names[at] != name || index.gone[at]) return;
  index.gone[at] = true;
  if (++index.goneCount * 2 > index.names.size()) mergeAdded(index);
}

// Applies what the watched directories have reported since the last call.
void applyWatchReports() {
  takeWatchReports([](int watch, WatchReport report, std::string_view name) {
    for (Index& index : indexes()) {
      if (index.watch < 0 || (watch >= 0 && index.watch != watch)) continue;
      switch (report) {
        case WatchReport::created:
          insertName(index, std::string(name));
          break;
        case WatchReport::removed:
          removeName(index, std::string(name));
          break;
        case WatchReport::lost:
          index.watch = -1;
          index.stale = true;
          break;
        case WatchReport::overflow:
          index.stale = true;
          break;
      }
    }
  });
}

// The directory part and the name of a host path.
std::pair<std::string, std::string> split(const std::string& hostPath) {
  return {hostParentDirectory(hostPath), hostPath.substr(hostPath.rfind('/') + 1)};
}

// The index of the directory holding `hostPath` after a change of the run's
// own, with the stamp that change left.
Index* indexAfterOwnChange(const std::string& directory) {
  Stamp stamp;
  if (stampOf(directory, stamp) != 0) return nullptr;
  Index* index = indexOf(stamp);
  if (index == nullptr) return nullptr;
  index->stamp = stamp;
  index->afterOwnChange = stamp;
  return index;
}

}  // namespace

std::optional<std::string> entryIgnoringCase(const std::string& hostDirectory,
                                             std::string_view name) {
  // Without a fresh index, a large directory is asked for the name's case
  // variants rather than read whole.
  Stamp stamp;
  if (stampOf(hostDirectory, stamp) != 0) return std::nullopt;
  if (!fresh(indexOf(stamp), stamp) && variantsCheaperThanListing(stamp.size, name)) {
    const auto present = caseVariantsPresent(hostDirectory, name, true);
    if (!present || present->empty()) return std::nullopt;
    return present->front();
  }
  int error = 0;
  Index* index = currentIndex(hostDirectory, error);
  if (index == nullptr) return std::nullopt;
  std::optional<std::string> found = lookUp(*index, name);
  // Gone since the read without a change of stamp: the index is read again.
  if (found && !hostEntryExists(joinHostPath(hostDirectory, *found))) {
    index->stale = true;
    index = currentIndex(hostDirectory, error);
    if (index == nullptr) return std::nullopt;
    found = lookUp(*index, name);
  }
  return found;
}

int visitEntries(const std::string& hostDirectory,
                 const std::function<void(const std::string&)>& visit) {
  int error = 0;
  Index* index = currentIndex(hostDirectory, error);
  if (index == nullptr) return error;
  mergeAdded(*index);
  for (const std::string& name : index->names) visit(name);
  return 0;
}

void noteEntryCreated(const std::string& hostPath) {
  const auto [directory, name] = split(hostPath);
  Index* index = indexAfterOwnChange(directory);
  if (index != nullptr) insertName(*index, name);
}

void noteEntryRemoved(const std::string& hostPath) {
  const auto [directory, name] = split(hostPath);
  Index* index = indexAfterOwnChange(directory);
  if (index != nullptr) removeName(*index, name);
}

std::optional<std::vector<std::string>> watchedEntriesIgnoringCase(const std::string& hostDirectory,
                                                                   std::string_view name) {
  Stamp stamp;
  if (stampOf(hostDirectory, stamp) != 0) return std::nullopt;
  Index* index = indexOf(stamp);
  if (index == nullptr || index->watch < 0 || !fresh(index, stamp)) return std::nullopt;
  return allMatches(*index, name);
}

long directoryReadCount() { return readCount; }

}  // namespace dos
