/*
 * Tells how far this kernel's view of writers and locks can be relied on, judged by the file
 * system under each place. The incoming directory gets one line either way, and the file list at
 * most a warning. Neither raises a problem, so a mount alone does not change the preflight's exit
 * status.
 */
#include "batch/preflight_mounts.h"

#include <string>

#include "dos/path.h"
#include "guards/path_facts.h"
#include "upload/copy_path.h"

namespace batch {

void checkIncomingMount(dos::EntryLookup& lookup, PreflightReport& report) {
  const dos::FileSystem system = dos::fileSystemOf(lookup, "");
  if (system.local) {
    report.say("uploads still arriving: the incoming directory lies on " + system.name +
               ", a local file system, where every writer works through this kernel: what a "
               "lease or the process table shows of them holds");
  } else {
    report.say("uploads still arriving: the incoming directory lies on " + system.name +
               ", not a local file system: a writer on another machine or through another mount "
               "shows in no lease and no process table, so each upload waits until its last "
               "write is 5 minutes old");
  }
}

void checkFileListMount(dos::EntryLookup& lookup, std::string_view fileListPath,
                        PreflightReport& report) {
  // A list not made yet will lie where its directory does.
  const bool exists = dos::pathFacts(lookup, fileListPath).kind != dos::PathKind::missing;
  const dos::FileSystem system =
      dos::fileSystemOf(lookup, exists ? fileListPath : upload::directoryPartOf(fileListPath));
  // Other file systems pass without a line. On FUSE the list still works for one board, so this is
  // a warning about sharing it.
  if (!system.fuse) return;
  report.warning(
      "the file list lies on a FUSE mount, which may not pass its lock on to the file behind "
      "it: no other board may share this list through another mount or machine, or their "
      "entries can be torn and lost");
}

}  // namespace batch
