#pragma once
// What the file systems under the board mean for a run: whether a writer
// of an upload can work past what this kernel sees, and whether a shared
// file list's lock reaches every board.

#include <string_view>

#include "batch/preflight_report.h"
#include "names/entry_lookup.h"

namespace batch {

// Which rule tells a finished upload in the incoming (current) directory,
// and why: one line.
void checkIncomingMount(dos::EntryLookup& lookup, PreflightReport& report);

// A warning when the file list lies on a FUSE mount.
void checkFileListMount(dos::EntryLookup& lookup, std::string_view fileListPath,
                        PreflightReport& report);

}  // namespace batch
