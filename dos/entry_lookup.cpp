#include "dos/entry_lookup.h"

#include <algorithm>

#include "dos/case_variants.h"
#include "dos/path.h"

namespace dos {
namespace {

// "" and "." both name the current directory.
std::string_view pathKey(const std::string& hostDirectory) {
  return hostDirectory.empty() ? std::string_view(".") : std::string_view(hostDirectory);
}

// The exact name among its twins in `index`, else the first of them.
std::optional<std::string> spellingIn(const DirectoryIndex& index, std::string_view name) {
  const auto [from, to] = index.names().equal_range(FoldedOrder::Twins{name});
  if (from == to) return std::nullopt;
  const auto exact = std::find(from, to, name);
  return exact != to ? *exact : *from;
}

}  // namespace

EntryLookup& entryLookup() {
  static EntryLookup lookup;
  return lookup;
}

// The index kept of the directory with that stamp, reports taken.
DirectoryIndex* EntryLookup::known(const DirectoryStamp& stamp) {
  const auto at = indexes_.find({stamp.device, stamp.inode});
  if (at == indexes_.end()) return nullptr;
  if (at->second.watch() >= 0) takeReports();
  return &at->second;
}

// The fresh watched index that `hostDirectory` was read by, if any.
DirectoryIndex* EntryLookup::watchedAt(const std::string& hostDirectory) {
  const auto path = watchedPaths_.find(pathKey(hostDirectory));
  if (path == watchedPaths_.end()) return nullptr;
  const auto at = indexes_.find(path->second);
  if (at != indexes_.end()) {
    takeReports();
    if (at->second.watch() >= 0) {
      DirectoryStamp unused;
      if (at->second.fresh(unused)) return &at->second;
    }
  }
  watchedPaths_.erase(path);
  return nullptr;
}

// The index of the directory as it is now, read or read again as needed.
DirectoryIndex* EntryLookup::current(const std::string& hostDirectory, int& error) {
  error = 0;
  if (DirectoryIndex* watched = watchedAt(hostDirectory)) return watched;
  DirectoryStamp stamp;
  error = stampDirectory(hostDirectory, stamp);
  if (error != 0) return nullptr;
  DirectoryIndex* index = known(stamp);
  if (index != nullptr && index->fresh(stamp)) return index;
  const auto at = indexes_.try_emplace({stamp.device, stamp.inode}).first;
  error = at->second.read(hostDirectory, stamp, watches_);
  if (error == 0) {
    ++reads_;
    if (at->second.watch() >= 0) watchedPaths_[std::string(pathKey(hostDirectory))] = at->first;
    return &at->second;
  }
  indexes_.erase(at);
  return nullptr;
}

// The index to ask about `name`, read if need be; nullptr when the directory
// cannot be read or, with `variants` set, when looking up the name's case
// variants is cheaper than reading a directory without a fresh index.
DirectoryIndex* EntryLookup::indexFor(const std::string& hostDirectory, std::string_view name,
                                      bool& variants) {
  variants = false;
  if (DirectoryIndex* watched = watchedAt(hostDirectory)) return watched;
  DirectoryStamp stamp;
  if (stampDirectory(hostDirectory, stamp) != 0) return nullptr;
  DirectoryIndex* index = known(stamp);
  if (index != nullptr && index->fresh(stamp)) return index;
  variants = variantsCheaperThanListing(stamp.size, name);
  if (variants) return nullptr;
  int error = 0;
  return current(hostDirectory, error);
}

std::optional<EntryLookup::Entry> EntryLookup::find(const std::string& hostDirectory,
                                                    std::string_view name) {
  Entry entry;
  // Whether the host has an entry of exactly that spelling.
  const auto present = [&](std::string_view spelt) {
    entry.name = spelt;
    return ::lstat(joinHostPath(hostDirectory, entry.name).c_str(), &entry.status) == 0;
  };
  // A watched index knows every name: the host is asked only about the one
  // entry it names.
  if (DirectoryIndex* watched = watchedAt(hostDirectory)) {
    const auto spelt = spellingIn(*watched, name);
    if (!spelt) return std::nullopt;
    if (present(*spelt)) return entry;
    watched->markStale();
  }
  if (present(name)) return entry;
  bool variants = false;
  DirectoryIndex* index = indexFor(hostDirectory, name, variants);
  if (variants) {
    const auto found = caseVariantsPresent(hostDirectory, name, true);
    if (!found || found->empty() || !present(found->front())) return std::nullopt;
    return entry;
  }
  // An entry the index names may be gone without a change of stamp: then
  // the index is read again and asked once more.
  for (int round = 0; round < 2 && index != nullptr; ++round) {
    const auto at = index->names().lower_bound(FoldedOrder::Twins{name});
    if (at == index->names().end() || compareFolded(*at, name) != 0) return std::nullopt;
    if (present(*at)) return entry;
    index->markStale();
    int error = 0;
    index = current(hostDirectory, error);
  }
  return std::nullopt;
}

EntryLookup::Spelling EntryLookup::spelling(const std::string& hostDirectory,
                                            std::string_view name) {
  if (DirectoryIndex* watched = watchedAt(hostDirectory)) {
    const auto spelt = spellingIn(*watched, name);
    return spelt ? Spelling{*spelt, false} : Spelling{std::string(name), true};
  }
  const auto entry = find(hostDirectory, name);
  return {entry ? entry->name : std::string(name), false};
}

std::vector<std::string> EntryLookup::twins(const std::string& hostDirectory,
                                            std::string_view name) {
  bool variants = false;
  const DirectoryIndex* index = indexFor(hostDirectory, name, variants);
  if (variants)
    return caseVariantsPresent(hostDirectory, name, false).value_or(std::vector<std::string>{});
  if (index == nullptr) return {};
  const auto [from, to] = index->names().equal_range(FoldedOrder::Twins{name});
  return std::vector<std::string>(from, to);
}

int EntryLookup::visit(const std::string& hostDirectory,
                       const std::function<void(const std::string&)>& visitor) {
  int error = 0;
  const DirectoryIndex* index = current(hostDirectory, error);
  if (index == nullptr) return error;
  for (const std::string& name : index->names()) visitor(name);
  return 0;
}

// The index of the directory holding `hostPath`, told of the stamp that a
// change of the run's own left.
DirectoryIndex* EntryLookup::afterOwnChange(const std::string& hostPath) {
  // A watched index follows the change from its report; it needs no stamp.
  if (DirectoryIndex* watched = watchedAt(hostParentDirectory(hostPath))) return watched;
  DirectoryStamp stamp;
  if (stampDirectory(hostParentDirectory(hostPath), stamp) != 0) return nullptr;
  const auto at = indexes_.find({stamp.device, stamp.inode});
  if (at == indexes_.end()) return nullptr;
  at->second.ownChange(stamp);
  return &at->second;
}

void EntryLookup::noteCreated(const std::string& hostPath) {
  if (DirectoryIndex* index = afterOwnChange(hostPath))
    index->add(hostPath.substr(hostPath.rfind('/') + 1));
}

void EntryLookup::noteRemoved(const std::string& hostPath) {
  if (DirectoryIndex* index = afterOwnChange(hostPath))
    index->remove(hostPath.substr(hostPath.rfind('/') + 1));
}

void EntryLookup::releaseWatches() {
  for (auto& [key, index] : indexes_)
    if (index.watch() >= 0) index.watchLost();
  watchedPaths_.clear();
  watches_.release();
}

void EntryLookup::takeReports() {
  watches_.take([this](int watch, WatchReport report, std::string_view name) {
    for (auto& [key, index] : indexes_) {
      if (index.watch() < 0 || (watch >= 0 && index.watch() != watch)) continue;
      switch (report) {
        case WatchReport::created:
          index.add(std::string(name));
          break;
        case WatchReport::removed:
          index.remove(std::string(name));
          break;
        case WatchReport::lost:
          index.watchLost();
          break;
        case WatchReport::overflow:
          index.markStale();
          break;
      }
    }
  });
}

}  // namespace dos
