#pragma once

#include <ostream>

#include "dos/screen.h"
#include "types/error_code.h"

namespace batch {

// The error exit: clears the screen, writes the title, an empty line and the
// code's message to `out`, each ended by CR LF, and shows the cursor. The
// caller then ends the process with status 0.
void performErrorExit(ErrorCode code, dos::Screen& screen, std::ostream& out);

}  // namespace batch
