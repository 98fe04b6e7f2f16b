#pragma once
// The program entry and the batch loop: one run from the command tail to the
// end of the last archive, or to the error exit.

#include <ostream>
#include <string>
#include <string_view>

#include "batch/run_record.h"
#include "batch/subsystem_interface.h"
#include "dos/screen.h"
#include "types/error_code.h"

namespace batch {

// The program's arguments joined by single blanks, as DOS hands a program
// its command tail.
std::string commandTail(int argc, const char* const* argv);

// The error exit: clears the screen, writes the title, an empty line and the
// code's message to `out`, each ended by CR LF, and shows the cursor. The
// caller then ends the process with status 0.
void performErrorExit(ErrorCode code, dos::Screen& screen, std::ostream& out);

// Runs the batch; the error exit's lines go to `out`, the run's course to
// `record`. The exit status, which is 0 whatever happened.
int runBatch(std::string_view commandTail, dos::Screen& screen, std::ostream& out,
             SubsystemInterface& subsystems, RunRecord& record);

}  // namespace batch
