#pragma once
// kelpra --check: the batch loop runs on these subsystems. Every read is
// the real one (the scan, the catalogue, PKUNZIP in a private room, what
// the destinations hold); every change a run would make (creating the file
// list, an entry, a date stamp, PKZIP, a copy, a delete, the sweep of
// half-made copies) becomes a line of the report instead, and what the
// change would meet is read to answer as the real change would. A
// described upload that would go to the failed directory or stay, and an
// entry that would be lost, are problems of the report.

#include <memory>

#include "batch/preflight_report.h"
#include "batch/subsystem_interface.h"
#include "names/entry_lookup.h"

namespace batch {

std::unique_ptr<SubsystemInterface> checkSubsystems(dos::EntryLookup& lookup,
                                                    PreflightReport& report);

}  // namespace batch
