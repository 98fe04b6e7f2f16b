/*
 * Clears the screen before printing, and flushes the text before the cursor is shown.
 */
#include "batch/fatal_error.h"

#include "batch/status_screen.h"

namespace batch {

void performErrorExit(ErrorCode code, dos::Screen& screen, std::ostream& out) {
  screen.clearScreen();
  out << programTitle << "\r\n\r\n" << errorMessage(code) << "\r\n";
  out.flush();
  screen.showCursor();
}

}  // namespace batch
