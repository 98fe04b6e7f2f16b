#include "names/entry_lookup.h"

#include <algorithm>

#include "names/ascii_case.h"
#include "names/case_variants.h"
#include "names/host_path.h"

namespace dos {
namespace {

// "" and "." both name the current directory.
std::string_view pathKey(std::string_view hostDirectory) {
  return hostDirectory.empty() ? std::string_view(".") : hostDirectory;
}

}  // namespace

const std::string* entryMeant(const FoldedNames& names, std::string_view name) {
  const std::string* first = nullptr;
  for (auto at = names.lower_bound(FoldedOrder::Twins{name});
       at != names.end() && compareFolded(*at, name) == 0; ++at) {
    if (*at == name) return &*at;
    if (first == nullptr) first = &*at;
  }
  return first;
}

// The index kept of the directory with that stamp, reports taken.
DirectoryIndex* EntryLookup::known(const DirectoryStamp& stamp) {
  const auto at = indexes_.find({stamp.device, stamp.inode});
  if (at == indexes_.end()) return nullptr;
  if (at->second.watch() >= 0) takeReports();
  return &at->second;
}

// The fresh watched index that `hostDirectory` was read by, if any; the
// reports taken first unless not `reportsNeeded`.
DirectoryIndex* EntryLookup::watchedAt(std::string_view hostDirectory, bool reportsNeeded) {
  const auto path = watchedPaths_.find(pathKey(hostDirectory));
  if (path == watchedPaths_.end()) return nullptr;
  DirectoryIndex* index = path->second;
  if (reportsNeeded) takeReports();
  DirectoryStamp unused;
  if (index->watch() >= 0 && index->fresh(unused)) return index;
  watchedPaths_.erase(path);
  return nullptr;
}

int EntryLookup::stampOf(const std::string& hostDirectory, DirectoryStamp& stamp) {
  hostCalled();
  return stampDirectory(hostDirectory, stamp);
}

// The index of the directory as it is now, read or read again as needed.
DirectoryIndex* EntryLookup::current(const std::string& hostDirectory, int& error) {
  error = 0;
  if (DirectoryIndex* watched = watchedAt(hostDirectory)) return watched;
  DirectoryStamp stamp;
  error = stampOf(hostDirectory, stamp);
  if (error != 0) return nullptr;
  DirectoryIndex* index = known(stamp);
  if (index != nullptr && index->fresh(stamp)) return index;
  const auto at = indexes_.try_emplace({stamp.device, stamp.inode}).first;
  error = at->second.read(hostDirectory, stamp, watches_);
  hostCalled();
  if (error == 0) {
    ++reads_;
    if (at->second.watch() >= 0) watchedPaths_[std::string(pathKey(hostDirectory))] = &at->second;
    return &at->second;
  }
  std::erase_if(watchedPaths_, [&](const auto& path) { return path.second == &at->second; });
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
  if (stampOf(hostDirectory, stamp) != 0) return nullptr;
  DirectoryIndex* index = known(stamp);
  if (index != nullptr && index->fresh(stamp)) return index;
  variants = variantsCheaperThanListing(stamp.size, name);
  if (variants) return nullptr;
  int error = 0;
  return current(hostDirectory, error);
}

std::optional<EntryLookup::Entry> EntryLookup::find(const std::string& hostDirectory,
                                                    std::string_view name) {
  const Moment moment(*this);
  if (const std::string* target = aliasTarget(hostDirectory, name)) {
    Entry entry{*target, {}};
    hostCalled();
    if (::lstat(joinHostPath(hostDirectory, entry.name).c_str(), &entry.status) != 0)
      return std::nullopt;
    return entry;
  }
  auto entry = findEntry(hostDirectory, name);
  if (entry && aliasedAway(hostDirectory, name, entry->name)) return std::nullopt;
  return entry;
}

std::optional<EntryLookup::Entry> EntryLookup::findEntry(const std::string& hostDirectory,
                                                         std::string_view name) {
  Entry entry;
  // Whether the host has an entry of exactly that spelling.
  const auto present = [&](std::string_view spelt) {
    entry.name = spelt;
    hostCalled();
    return ::lstat(joinHostPath(hostDirectory, entry.name).c_str(), &entry.status) == 0;
  };
  // A watched index knows every name: the host is asked only about the one
  // entry it names.
  if (DirectoryIndex* watched = watchedAt(hostDirectory)) {
    const std::string* spelt = entryMeant(watched->names(), name);
    if (spelt == nullptr) return std::nullopt;
    if (present(*spelt)) return entry;
    watched->markStale();
  }
  if (present(name)) return entry;
  bool variants = false;
  DirectoryIndex* index = indexFor(hostDirectory, name, variants);
  if (variants) {
    const auto found = caseVariantsPresent(hostDirectory, name, true);
    hostCalled();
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
  const Moment moment(*this);
  if (const std::string* target = aliasTarget(hostDirectory, name)) return {*target, false};
  Spelling spelt = spellingOf(hostDirectory, name);
  if (aliasedAway(hostDirectory, name, spelt.name)) return {std::string(name), false};
  return spelt;
}

EntryLookup::Spelling EntryLookup::spellingOf(const std::string& hostDirectory,
                                              std::string_view name) {
  if (DirectoryIndex* watched = watchedAt(hostDirectory)) {
    const std::string* spelt = entryMeant(watched->names(), name);
    return spelt != nullptr ? Spelling{*spelt, false} : Spelling{std::string(name), true};
  }
  auto entry = findEntry(hostDirectory, name);
  return {entry ? std::move(entry->name) : std::string(name), false};
}

bool EntryLookup::watched(const std::string& hostDirectory) {
  const Moment moment(*this);
  return watchedAt(hostDirectory) != nullptr;
}

std::optional<uint64_t> EntryLookup::watchedChanges(const std::string& hostDirectory) {
  const Moment moment(*this);
  const DirectoryIndex* index = watchedAt(hostDirectory);
  return index ? std::optional<uint64_t>(index->changes()) : std::nullopt;
}

std::vector<std::string> EntryLookup::twins(const std::string& hostDirectory,
                                            std::string_view name) {
  const Moment moment(*this);
  bool variants = false;
  const DirectoryIndex* index = indexFor(hostDirectory, name, variants);
  if (variants) {
    auto found = caseVariantsPresent(hostDirectory, name, false);
    hostCalled();
    return found ? std::move(*found) : std::vector<std::string>{};
  }
  if (index == nullptr) return {};
  const auto [from, to] = index->names().equal_range(FoldedOrder::Twins{name});
  return std::vector<std::string>(from, to);
}

int EntryLookup::visit(const std::string& hostDirectory,
                       const std::function<void(const std::string&)>& visitor) {
  const Moment moment(*this);
  int error = 0;
  const DirectoryIndex* index = current(hostDirectory, error);
  if (index == nullptr) return error;
  for (const std::string& name : index->names()) visitor(name);
  return 0;
}

// The index of the directory holding `hostPath`, told of the stamp that a
// change of the run's own left.
DirectoryIndex* EntryLookup::afterOwnChange(const std::string& hostPath) {
  // The change itself was a host call.
  hostCalled();
  const std::string directory = hostParentDirectory(hostPath);
  // A watched index follows the change from its report and needs no stamp;
  // told of it now as well, it needs no take either: the reports still
  // queued are applied after it, in order, this change's own last, so the
  // next take leaves the names as the host holds them.
  if (DirectoryIndex* watched = watchedAt(directory, false)) return watched;
  DirectoryStamp stamp;
  if (stampOf(directory, stamp) != 0) return nullptr;
  const auto at = indexes_.find({stamp.device, stamp.inode});
  if (at == indexes_.end()) return nullptr;
  at->second.ownChange(stamp);
  return &at->second;
}

namespace {

std::string_view entryName(const std::string& hostPath) {
  return std::string_view(hostPath).substr(hostPath.rfind('/') + 1);
}

}  // namespace

void EntryLookup::noteCreated(const std::string& hostPath) {
  const Moment moment(*this);
  if (DirectoryIndex* index = afterOwnChange(hostPath)) index->add(entryName(hostPath));
}

void EntryLookup::noteRemoved(const std::string& hostPath) {
  const Moment moment(*this);
  if (DirectoryIndex* index = afterOwnChange(hostPath)) index->remove(entryName(hostPath));
}

EntryLookup::AliasTable* EntryLookup::aliasTableAt(const std::string& hostDirectory, bool create) {
  if (aliasTables_.empty() && !create) return nullptr;
  DirectoryStamp stamp;
  if (stampOf(hostDirectory, stamp) != 0) return nullptr;
  const std::pair key{stamp.device, stamp.inode};
  if (create) return &aliasTables_[key];
  const auto at = aliasTables_.find(key);
  return at == aliasTables_.end() ? nullptr : &at->second;
}

const std::string* EntryLookup::aliasTarget(const std::string& hostDirectory,
                                            std::string_view name) {
  // Every alias holds a "~"; other names need no look at the table.
  if (aliasTables_.empty() || name.find('~') == std::string_view::npos) return nullptr;
  const AliasTable* table = aliasTableAt(hostDirectory);
  if (table == nullptr) return nullptr;
  const auto at = table->hostNames.find(upperCase(name));
  return at == table->hostNames.end() ? nullptr : &at->second;
}

bool EntryLookup::aliasedAway(const std::string& hostDirectory, std::string_view name,
                              const std::string& spelt) {
  // A name asked for exactly still reaches its entry, as a long name does
  // on a VFAT volume; only the match of a case twin is hidden.
  if (aliasTables_.empty() || spelt == name) return false;
  const AliasTable* table = aliasTableAt(hostDirectory);
  return table != nullptr && table->aliased.count(spelt) != 0;
}

void EntryLookup::clearAliases(const std::string& hostDirectory) {
  if (AliasTable* table = aliasTableAt(hostDirectory)) *table = AliasTable{};
  forgetEmptyAliasTables();
}

// With no table left, lookups ask the host nothing for aliases.
void EntryLookup::forgetEmptyAliasTables() {
  std::erase_if(aliasTables_, [](const auto& table) { return table.second.hostNames.empty(); });
}

void EntryLookup::addAlias(const std::string& hostDirectory, const std::string& alias,
                           const std::string& hostName) {
  if (AliasTable* table = aliasTableAt(hostDirectory, true)) {
    table->hostNames[upperCase(alias)] = hostName;
    table->aliased.insert(hostName);
  }
}

void EntryLookup::dropAlias(const std::string& hostDirectory, const std::string& alias) {
  AliasTable* table = aliasTableAt(hostDirectory);
  if (table == nullptr) return;
  const auto at = table->hostNames.find(upperCase(alias));
  if (at == table->hostNames.end()) return;
  table->aliased.erase(at->second);
  table->hostNames.erase(at);
  forgetEmptyAliasTables();
}

std::vector<EntryLookup::Alias> EntryLookup::aliases(const std::string& hostDirectory) {
  const Moment moment(*this);
  std::vector<Alias> given;
  if (const AliasTable* table = aliasTableAt(hostDirectory)) {
    for (const auto& [alias, hostName] : table->hostNames) given.push_back({alias, hostName});
  }
  return given;
}

void EntryLookup::releaseWatches() {
  for (auto& [key, index] : indexes_)
    if (index.watch() >= 0) index.watchLost();
  watchedPaths_.clear();
  watches_.release();
}

void EntryLookup::takeReports() {
  if (reportsTaken_) return;
  watches_.take([this](int watch, WatchReport report, std::string_view name) {
    applyReport(watch, report, name);
  });
  reportsTaken_ = moments_ > 0;
}

void EntryLookup::applyReport(int watch, WatchReport report, std::string_view name) {
  for (auto& [key, index] : indexes_) {
    if (index.watch() < 0 || (watch >= 0 && index.watch() != watch)) continue;
    switch (report) {
      case WatchReport::created:
        index.add(name);
        break;
      case WatchReport::removed:
        index.remove(name);
        break;
      case WatchReport::lost:
        index.watchLost();
        break;
      case WatchReport::overflow:
        index.markStale();
        break;
    }
  }
}

}  // namespace dos
