#pragma once
// What a run would do with each upload of the current directory, predicted
// without changing anything.

#include <string>

#include "batch/preflight_report.h"
#include "batch/subsystem_interface.h"
#include "types/settings.h"

namespace batch {

struct UploadsOutcome {
  bool problems = false;  // a run would stop, or a described upload would fail
  std::string summary;    // one line: how the run would end
};

UploadsOutcome predictUploads(const Settings& settings, SubsystemInterface& subsystems,
                              PreflightReport& report);

}  // namespace batch
