#include "names/directory_index.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <vector>

#include "names/ascii_case.h"

namespace dos {
namespace {

// Longer than the timer tick of any kernel the program meets (100 Hz gives
// 10 ms), so that a last-write time this close to a read may share its tick.
constexpr int64_t racyNanoseconds = 50'000'000;

// The first eight bytes of a name folded to upper case, first byte highest,
// zero-padded: two names whose keys differ sort as their keys do in folded
// order, so most comparisons of a sort are one of integers.
uint64_t foldedPrefix(std::string_view name) {
  uint64_t key = 0;
  for (std::size_t i = 0; i < 8; ++i)
    key = key << 8 | (i < name.size() ? static_cast<unsigned char>(upperCaseByte(name[i])) : 0);
  return key;
}

// The positions of `names` in folded order (FoldedOrder), as a large
// directory's listing is sorted once per read.
std::vector<uint32_t> foldedOrderOf(const std::vector<std::string>& names) {
  struct Keyed {
    uint64_t prefix;
    uint32_t index;
  };
  std::vector<Keyed> keys;
  keys.reserve(names.size());
  for (std::size_t i = 0; i < names.size(); ++i)
    keys.push_back({foldedPrefix(names[i]), static_cast<uint32_t>(i)});
  std::sort(keys.begin(), keys.end(), [&names](const Keyed& a, const Keyed& b) {
    if (a.prefix != b.prefix) return a.prefix < b.prefix;
    return FoldedOrder()(names[a.index], names[b.index]);
  });
  std::vector<uint32_t> order;
  order.reserve(keys.size());
  for (const Keyed& key : keys) order.push_back(key.index);
  return order;
}

int64_t nowNanoseconds() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

}  // namespace

int stampDirectory(const std::string& hostDirectory, DirectoryStamp& stamp) {
  struct stat status;
  if (::stat(hostDirectory.empty() ? "." : hostDirectory.c_str(), &status) != 0) return errno;
  if (!S_ISDIR(status.st_mode)) return ENOTDIR;
  stamp = DirectoryStamp{status.st_dev, status.st_ino, status.st_size, status.st_mtim.tv_sec,
                         status.st_mtim.tv_nsec};
  return 0;
}

int DirectoryIndex::read(const std::string& hostDirectory, const DirectoryStamp& stamp,
                         DirectoryWatches& watches) {
  const int64_t now = nowNanoseconds();
  // Watched before the read: a change made while it runs is reported after
  // it, and applying it again to what the read saw gives the same names.
  if (watch_ < 0) watch_ = watches.watch(hostDirectory);
  DIR* listing = ::opendir(hostDirectory.empty() ? "." : hostDirectory.c_str());
  if (listing == nullptr) return errno;
  std::vector<std::string> read;
  errno = 0;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string_view name(entry->d_name);
    if (name != "." && name != "..") read.emplace_back(name);
  }
  const int error = errno;
  ::closedir(listing);
  if (error != 0) return error;
  // Taken in sorted order, the set is built in one pass.
  names_.clear();
  ++changes_;
  for (const uint32_t at : foldedOrderOf(read))
    names_.emplace_hint(names_.end(), std::move(read[at]));
  stamp_ = stamp;
  const bool ownStamp = afterOwnChange_ && *afterOwnChange_ == stamp;
  settledAt_ = stamp.seconds * 1'000'000'000 + stamp.nanoseconds + racyNanoseconds;
  racy_ = watch_ < 0 && !ownStamp && settledAt_ > now;
  stale_ = false;
  return 0;
}

bool DirectoryIndex::fresh(const DirectoryStamp& now) const {
  if (stale_) return false;
  if (watch_ >= 0) return true;
  return stamp_ == now && (!racy_ || nowNanoseconds() < settledAt_);
}

void DirectoryIndex::ownChange(const DirectoryStamp& now) {
  stamp_ = now;
  afterOwnChange_ = now;
}

}  // namespace dos
