#pragma once
// One host directory's entry names as the run last read them, kept up with
// its changes, and the one judgement of whether they still hold.
//
// The index follows the run's own creates and deletes and is read again when
// the directory's stamp (device, inode, size, last-write time) shows that
// someone else changed it - or, in a watched directory (directory_watch.h),
// takes everyone's changes as they are reported and is not read again at
// all. Without reports, a directory whose last change lies within a clock
// tick of the read is read again on its first use after that tick, since a
// change in that same tick would leave the stamp as it was. A change by
// someone else in the tick of one of the run's own changes can go unseen
// until the next change; what that costs is bounded: an entry the index
// names is checked on the host before it is used, and a name the index
// misses is created as written.

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "names/directory_watch.h"
#include "names/folded_names.h"

namespace dos {

struct DirectoryStamp {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  int64_t seconds = 0;
  long nanoseconds = 0;
  bool operator==(const DirectoryStamp&) const = default;
};

// 0 with the stamp of `hostDirectory`, or the errno (ENOTDIR for another kind).
int stampDirectory(const std::string& hostDirectory, DirectoryStamp& stamp);

class DirectoryIndex {
 public:
  // Reads the names of `hostDirectory` ("." and ".." left out), whose stamp
  // was just taken, watching it first where it can be. 0, or the errno.
  int read(const std::string& hostDirectory, const DirectoryStamp& stamp,
           DirectoryWatches& watches);

  // Whether the names are still the directory's, whose stamp is now `now`.
  // A watched index must have taken the reports that have arrived.
  bool fresh(const DirectoryStamp& now) const;

  // A change of the run's own, which left the directory's stamp at `now`.
  void ownChange(const DirectoryStamp& now);
  void add(std::string_view name) {
    const auto at = names_.lower_bound(name);
    if (at == names_.end() || *at != name) names_.emplace_hint(at, name);
    ++changes_;
  }
  void remove(std::string_view name) {
    const auto at = names_.find(name);
    if (at != names_.end()) names_.erase(at);
    ++changes_;
  }
  // How many times the names changed: read, added to or removed from.
  uint64_t changes() const { return changes_; }

  // An entry the index names is gone, or reports were dropped: read again.
  void markStale() { stale_ = true; }
  // The watch ended (the directory was removed, or its file system unmounted).
  void watchLost() {
    watch_ = -1;
    stale_ = true;
  }
  int watch() const { return watch_; }

  const FoldedNames& names() const { return names_; }

 private:
  FoldedNames names_;
  DirectoryStamp stamp_;
  int watch_ = -1;
  // Changed so shortly before the read that a change in the same tick would
  // not show: fresh only until that tick has certainly passed.
  bool racy_ = false;
  int64_t settledAt_ = 0;
  bool stale_ = false;
  uint64_t changes_ = 0;
  std::optional<DirectoryStamp> afterOwnChange_;  // the stamp the run's last own change left
};

}  // namespace dos
