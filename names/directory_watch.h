#pragma once
// Change reports for the directories the run keeps an index of.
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

// One inotify descriptor, opened at the first watch, for all of them.
class DirectoryWatches {
 public:
  DirectoryWatches() = default;
  DirectoryWatches(const DirectoryWatches&) = delete;
  DirectoryWatches& operator=(const DirectoryWatches&) = delete;
  ~DirectoryWatches();

  // A watch on `hostDirectory`, or -1 when it cannot or may not be watched.
  int watch(const std::string& hostDirectory);

  // Hands each report that has arrived to `apply`, oldest first: the watch it
  // belongs to, what happened and the entry name (empty for `lost`, the end
  // of a watch, and `overflow`, reports dropped, whose watch is -1). Returns
  // at once when none has. (A lambda that holds one pointer is kept by the
  // std::function without an allocation.)
  void take(const std::function<void(int watch, WatchReport report, std::string_view name)>& apply);

  // Ends every watch without making the run wait for the kernel's teardown of
  // them, which waits out a grace period of its own (under a millisecond, or
  // tens of them, as the kernel's other work falls) in the close or in the
  // process's exit: a child that holds nothing else of the run pays it. For
  // the run's very end, once its locks and files are let go: the process
  // leaves its current directory for "/", so neither it nor the child keeps
  // any directory of the board.
  void release();

  // A program that looks a name or two up, or a test of the last-write-time
  // test, switches watching off.
  void allow(bool allowed) { allowed_ = allowed; }

 private:
  int descriptor_ = -1;
  bool unavailable_ = false;
  bool allowed_ = true;
};

}  // namespace dos
