#pragma once
// Which entry of a host directory a name means: the one place that answers,
// and the one place that chooses how.
//
// The entry of exactly that name wins; otherwise the first in byte order of
// those equal to it ignoring ASCII letter case (its case twins), of any type.
// The name is tried on the host as it stands first. On a miss a fresh index
// of the directory (directory_index.h) answers; without one, a directory too
// large to read for one name is asked for the name's case variants
// (case_variants.h); any other is read into an index that serves the run's
// later lookups. The indexes, the watches that keep them fresh and the count
// of reads are the run's lookup state, held by one object: the program's
// entry makes it for the run and hands it to every service that looks a
// name up, as tests make their own.
//
// A short alias (short_names.h) given in a directory means its entry before
// anything else does, and no other DOS name reaches that entry: the name is
// looked up as though the entry were not there.
//
// A watched index answers once the reports that have arrived are taken, so
// that every change made before the question is in the answer. Inside one
// Moment the reports are taken once, and again only after a host call: a
// take empties the report queue, and a process that has made no host call
// since (no change of its own, no program started or waited for, nothing
// opened, read or looked at) has done nothing that could depend on a change
// made after that take, so asking again would give the answer it would have
// had at the take. Each public operation is a moment of its own; a caller
// that asks several questions in a row without a host call of its own
// between them (the components of one path) holds one around them all.

#include <sys/stat.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "names/directory_index.h"
#include "names/directory_watch.h"

namespace dos {

class EntryLookup {
 public:
  // Open for as long as it lives; moments nest, and the outermost one ends
  // the shared take.
  class Moment {
   public:
    explicit Moment(EntryLookup& lookup) : lookup_(lookup) { ++lookup_.moments_; }
    ~Moment() {
      if (--lookup_.moments_ == 0) lookup_.reportsTaken_ = false;
    }
    Moment(const Moment&) = delete;
    Moment& operator=(const Moment&) = delete;

   private:
    EntryLookup& lookup_;
  };
  struct Entry {
    std::string name;
    struct stat status;  // as lstat gives it
  };

  // The entry of `hostDirectory` ("" is the current one) that `name` means;
  // nothing when there is none or the directory cannot be read.
  std::optional<Entry> find(const std::string& hostDirectory, std::string_view name);

  // The spelling `name` has in `hostDirectory`, as find() gives it. A watched
  // directory's index answers alone: the kernel has reported every change up
  // to now, so `absent` then says for certain that no entry bears the name.
  struct Spelling {
    std::string name;
    bool absent = false;
  };
  Spelling spelling(const std::string& hostDirectory, std::string_view name);

  // Whether `hostDirectory` is certainly a directory now: a watch holds on it.
  bool watched(const std::string& hostDirectory);
  // A watched directory's count of changes to its names (directory_index.h),
  // which tells without asking the host whether any name came or went.
  std::optional<uint64_t> watchedChanges(const std::string& hostDirectory);

  // Every case twin of `name` in `hostDirectory`, in byte order; none when
  // the directory cannot be read.
  std::vector<std::string> twins(const std::string& hostDirectory, std::string_view name);

  // Hands every entry name of `hostDirectory` to `visitor`, in folded order
  // ("." and ".." left out). 0, or the errno of a directory that cannot be read.
  // The visitor runs inside the visit's moment and asks the lookup nothing.
  int visit(const std::string& hostDirectory,
            const std::function<void(const std::string&)>& visitor);

  // Short aliases: each names an entry of `hostDirectory` by a DOS name.
  struct Alias {
    std::string alias;     // upper case, e.g. "DOOR-K~1.ZIP"
    std::string hostName;  // the entry's own name
  };
  void clearAliases(const std::string& hostDirectory);
  void addAlias(const std::string& hostDirectory, const std::string& alias,
                const std::string& hostName);
  void dropAlias(const std::string& hostDirectory, const std::string& alias);
  // The aliases given in `hostDirectory`, in the order of the aliases.
  std::vector<Alias> aliases(const std::string& hostDirectory);

  // The run's own changes, so that they are not taken for someone else's.
  void noteCreated(const std::string& hostPath);
  void noteRemoved(const std::string& hostPath);

  void allowWatches(bool allowed) { watches_.allow(allowed); }
  // At the run's end: the watches go (directory_watch.h), and any later
  // lookup keeps to the last-write-time test.
  void releaseWatches();
  // How many times a directory has been read whole since the start.
  long reads() const { return reads_; }
  // Tells this lookup from every other the process made, for answers that
  // hold only within the lookup that gave them (its counts of changes).
  uint64_t identity() const { return identity_; }

 private:
  DirectoryIndex* known(const DirectoryStamp& stamp);
  DirectoryIndex* watchedAt(std::string_view hostDirectory, bool reportsNeeded = true);
  int stampOf(const std::string& hostDirectory, DirectoryStamp& stamp);
  // After each host call the lookup makes itself: the next question takes
  // the reports again.
  void hostCalled() { reportsTaken_ = false; }
  DirectoryIndex* current(const std::string& hostDirectory, int& error);
  DirectoryIndex* indexFor(const std::string& hostDirectory, std::string_view name, bool& variants);
  DirectoryIndex* afterOwnChange(const std::string& hostPath);
  void takeReports();
  struct AliasTable {
    std::map<std::string, std::string, std::less<>> hostNames;  // by alias
    std::set<std::string, std::less<>> aliased;                 // the host names that have one
  };
  // The aliases of `hostDirectory`; nullptr when it has none. Asks the host
  // only while some directory has aliases.
  AliasTable* aliasTableAt(const std::string& hostDirectory, bool create = false);
  // The host name `name` is the alias of; nullptr when it is none.
  const std::string* aliasTarget(const std::string& hostDirectory, std::string_view name);
  void forgetEmptyAliasTables();
  // Whether `spelt`, which `name` found as a case twin, is an entry only its
  // alias reaches.
  bool aliasedAway(const std::string& hostDirectory, std::string_view name,
                   const std::string& spelt);
  std::optional<Entry> findEntry(const std::string& hostDirectory, std::string_view name);
  Spelling spellingOf(const std::string& hostDirectory, std::string_view name);
  void applyReport(int watch, WatchReport report, std::string_view name);

  // A map: an index keeps its address while others are added.
  std::map<std::pair<dev_t, ino_t>, DirectoryIndex> indexes_;
  std::map<std::pair<dev_t, ino_t>, AliasTable> aliasTables_;
  // The watched directories by the path they were read by: while the watch
  // holds, the kernel reports a move or removal of the directory itself, so
  // the path needs no stat to tell which index it means.
  std::map<std::string, DirectoryIndex*, std::less<>> watchedPaths_;
  DirectoryWatches watches_;
  const uint64_t identity_ = [] {
    static std::atomic<uint64_t> made{0};
    return ++made;
  }();
  long reads_ = 0;
  int moments_ = 0;  // how many are open
  // Taken in the open moment, and no host call made since.
  bool reportsTaken_ = false;
};

// The entry `name` means among `names`, a directory's names read whole, by
// the rule above: exactly that name, else its first case twin in byte
// order; nullptr when there is none. For a directory reached through its
// descriptor only, whose names were read through that and not by a path.
const std::string* entryMeant(const FoldedNames& names, std::string_view name);

}  // namespace dos
