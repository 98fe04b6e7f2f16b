/*
 * Checks the error exit on a used screen: the exact bytes written for two known codes and one
 * without a message, then the state of the screen afterwards.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "batch/batch_run.h"

namespace {

TEST(ErrorExit, ClearsTheScreenPrintsThreeLinesAndShowsTheCursor) {
  const struct {
    ErrorCode code;
    std::string lines;
  } cases[] = {
      {errors::noCommandLine, "KELPRA v 1.0\r\n\r\nError : No command line parms.\r\n"},
      {errors::failedCopyFailed, "KELPRA v 1.0\r\n\r\nFILECOPY Error - Failed File Path\r\n"},
      {4, "KELPRA v 1.0\r\n\r\n\r\n"},  // an unused code has no message
  };
  for (const auto& c : cases) {
    // The screen is first given text, colours and a hidden, moved cursor, so the checks below
    // cannot pass on an untouched one.
    dos::Screen screen;
    screen.hideCursor();
    screen.writeAt("KELPRA v 1.0", 1, 1, 10);
    screen.writeAt("\xB3 Processing", 25, 70, 15);
    screen.moveCursor(13, 1);
    std::ostringstream out;

    batch::performErrorExit(c.code, screen, out);

    EXPECT_EQ(out.str(), c.lines) << c.code;
    for (int row = 1; row <= screen.rows(); ++row) {
      EXPECT_EQ(screen.rowText(row), std::string(80, ' ')) << row;
    }
    EXPECT_EQ(screen.attributeAt(1, 1), 7);
    EXPECT_EQ(screen.attributeAt(25, 80), 7);
    EXPECT_TRUE(screen.cursorVisible());
    EXPECT_EQ(screen.cursorRow(), 1);
    EXPECT_EQ(screen.cursorColumn(), 1);
  }
}

}  // namespace
