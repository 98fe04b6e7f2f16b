#pragma once
// Change notification for the directories the run keeps an index of.
//
// A watched directory reports every name created in it, deleted from it and
// renamed into or out of it, by any process, at the moment of the change; the
// index applies the reports in order instead of reading the directory again.
// Only file systems whose changes all pass through this kernel are watched: a
// network file system would not report another host's changes, so its
// directories keep the last-write-time test.

#include <functional>
#include <string>
#include <string_view>

namespace dos {

enum class WatchReport { created, removed, lost, overflow };

// A watch on `hostDirectory`, or -1 when it cannot be watched.
int watchDirectory(const std::string& hostDirectory);

// Hands each report that has arrived to `apply`, oldest first: the watch it
// belongs to, what happened and the entry name (empty for `lost`, the end of
// a watch, and `overflow`, reports dropped). Returns at once when none has.
void takeWatchReports(
    const std::function<void(int watch, WatchReport report, std::string_view name)>& apply);

// Whether directories may be watched at all; tests switch it off to see the
// last-write-time test at work.
void allowDirectoryWatches(bool allowed);

}  // namespace dos
