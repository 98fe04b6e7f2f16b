/*
 * Checks the status screen twice: in the memory buffer, cell by cell, and on a real terminal
 * inside tmux. The buffer tests compare what the batch functions draw with a table of texts,
 * positions and attributes written out here. For the terminal tests this same program is started
 * again with KELPRA_DRAW_SAMPLE_RUN set; it then draws the sample run and exits during static
 * initialisation, before GoogleTest starts. The parent reads the resulting pane and compares it
 * with a buffer filled by the same `drawSampleRun`, so both sides come from one sequence of calls.
 */
#include "batch/status_screen.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "dos/cp437.h"
#include "testing/terminal.h"

namespace {

// The status screen after five archives, three of them moved, with the marks
// of an archive that went to the failed directory after step 2. The cursor is
// put aside first: no write may move it.
void drawSampleRun(dos::Screen& screen) {
  screen.hideCursor();
  screen.clearScreen();
  screen.moveCursor(20, 7);
  batch::drawTitle(screen);
  batch::drawFrame(screen);
  batch::showArchiveName(screen, "EXAMPLE.ZIP ");
  // The reset has to come before the marks: it paints all four as pending and would undo steps
  // already lit.
  batch::resetStepMarks(screen);
  batch::markStep(screen, 1);
  batch::markStep(screen, 2);
  batch::showFilesMoved(screen, 3);
  batch::showFilesProcessed(screen, 5);
  screen.showCursor();
}

// When the terminal test below runs this program inside tmux, it draws the
// sample run on its terminal and ends before any test runs.
const bool paintedForTerminalTest = [] {
  // Objects at namespace scope are initialised in the order they stand in the file, so this runs
  // before `bar`, `frameRow` and `fixedTexts` below. `drawSampleRun` must therefore not use them.
  if (std::getenv("KELPRA_DRAW_SAMPLE_RUN") == nullptr) return false;
  auto screen = dos::Screen::forTerminal();
  drawSampleRun(screen);
  // Ends the process without running destructors or exit handlers, not even the one of `screen`,
  // so the drawing has to be complete on the terminal by now.
  std::_Exit(0);
}();

const std::string bar = "\xB3";
// 1 + 5 + 1 + 35 + 1 = 43 cells, the same width as the name row with its 41 blanks between two
// bars.
const std::string frameRow = bar + std::string(5, ' ') + bar + std::string(35, ' ') + bar;

// One expected write, with row and column counted from 1 as `writeAt` takes them. The values are
// spelled out instead of taken from the drawing code, whose constants are private to it, so a
// change of layout must be made in both places.
struct FixedText {
  int row;
  int column;
  uint8_t attribute;
  std::string text;
};

// Every fixed text in drawing order; a later text overlays an earlier one.
const FixedText fixedTexts[] = {
    {1, 1, 10, "KELPRA v 1.0"},
    {2, 1, 15, std::string(32, '\xC4')},
    {4, 1, 15, bar + std::string(41, ' ') + bar},
    {4, 3, 14, "Processing Archive File : "},
    {5, 1, 15, "\xC3" + std::string(41, '\xC4') + "\xB4"},
    {6, 1, 15, frameRow},
    {6, 10, 14, "Reading Files in ARC"},
    {7, 1, 15, frameRow},
    {7, 10, 14, "Check for DIZ Files in ARC"},
    {8, 1, 15, frameRow},
    {8, 10, 14, "Writing File List"},
    {9, 1, 15, frameRow},
    {9, 10, 14, "Moving File"},
    {10, 1, 15, frameRow},
    {10, 10, 14, "Files moved"},
    {10, 3, 12, " 0"},
    {11, 1, 15, frameRow},
    {11, 10, 14, "Files processed"},
    {11, 3, 12, " 0"},
};

// The expected screen: the fixed texts laid on a cleared buffer.
dos::Screen expectedFrame() {
  dos::Screen expected;
  for (const FixedText& t : fixedTexts) expected.writeAt(t.text, t.row, t.column, t.attribute);
  return expected;
}

// Walks the whole buffer, not just the frame, so a stray write outside it fails as well. The
// checks are non-fatal, and one run lists every differing cell.
void expectSameCells(const dos::Screen& actual, const dos::Screen& expected) {
  for (int row = 1; row <= expected.rows(); ++row) {
    EXPECT_EQ(actual.rowText(row), expected.rowText(row)) << "row " << row;
    for (int column = 1; column <= dos::Screen::columns; ++column) {
      EXPECT_EQ(actual.attributeAt(row, column), expected.attributeAt(row, column))
          << "row " << row << ", column " << column;
    }
  }
}

TEST(StatusScreen, TitleAndFrameCellByCell) {
  dos::Screen screen;
  batch::drawTitle(screen);
  batch::drawFrame(screen);
  expectSameCells(screen, expectedFrame());
  // Drawing must leave the cursor as a new screen has it, visible and in the top left corner.
  EXPECT_TRUE(screen.cursorVisible());
  EXPECT_EQ(screen.cursorRow(), 1);
  EXPECT_EQ(screen.cursorColumn(), 1);
}

TEST(StatusScreen, ShorterNameCoversALongerOne) {
  dos::Screen screen;
  batch::drawTitle(screen);
  batch::drawFrame(screen);
  batch::showArchiveName(screen, "ABCDEFGH.ZIP");
  batch::showArchiveName(screen, "A.ZIP       ");
  dos::Screen expected = expectedFrame();
  // Laid over the expected frame at column 30, the name's twelve cells end at column 41, which
  // leaves a blank before the bar in column 43.
  expected.writeAt("A.ZIP       ", 4, 30, 12);
  expectSameCells(screen, expected);
  // A field handed over without its blanks still fills all twelve cells.
  batch::showArchiveName(screen, "ABCDEFGH.ZIP");
  batch::showArchiveName(screen, "B.ZIP");
  // Index 29 is column 30: twelve cells of the name field, the blank in column 42 and the bar in
  // column 43 make 14 characters.
  EXPECT_EQ(screen.rowText(4).substr(29, 14), "B.ZIP        " + bar);
}

TEST(StatusScreen, MarksLightAndResetInTheirRows) {
  dos::Screen screen;
  batch::drawFrame(screen);
  batch::resetStepMarks(screen);
  batch::markStep(screen, 1);
  batch::markStep(screen, 2);
  batch::markStep(screen, 0);  // no such step: nothing changes
  batch::markStep(screen, 5);
  // The attributes expected for steps 1 to 4 in order: two lit in light green, two still pending
  // in light red.
  const uint8_t marks[] = {10, 10, 12, 12};
  for (int step = 1; step <= 4; ++step) {
    EXPECT_EQ(screen.characterAt(5 + step, 3), '\xFE') << step;
    EXPECT_EQ(screen.attributeAt(5 + step, 3), marks[step - 1]) << step;
  }
  batch::resetStepMarks(screen);
  for (int row = 6; row <= 9; ++row) EXPECT_EQ(screen.attributeAt(row, 3), 12) << row;
  // A mark for step 5 would land in row 5 + 5 = 10, on this counter, so the intact " 0" also shows
  // that the step was refused.
  EXPECT_EQ(screen.rowText(10).substr(0, 7), bar + "  0  " + bar);
  EXPECT_EQ(screen.rowText(12), std::string(80, ' '));
}

TEST(StatusScreen, CountersSignThenDigits) {
  // Covers both ends of the 16-bit range. The blank takes the place of the minus sign, so 1 and -1
  // have their digit in the same column.
  const struct {
    int16_t value;
    const char* text;
  } cases[] = {{0, " 0"},       {1, " 1"},         {42, " 42"},       {-1, "-1"},
               {1000, " 1000"}, {32767, " 32767"}, {-32768, "-32768"}};
  for (const auto& c : cases) EXPECT_EQ(batch::counterText(c.value), c.text) << c.value;

  dos::Screen screen;
  batch::drawFrame(screen);
  // " 999" fills columns 3 to 6 and just fits; " 1000" runs on into column 7.
  batch::showFilesMoved(screen, 999);
  batch::showFilesMoved(screen, 1000);  // five cells: the bar in column 7 is covered
  batch::showFilesProcessed(screen, -1);
  EXPECT_EQ(screen.rowText(10).substr(0, 10), bar + "  1000  F");
  // The covered cell takes the counter's light red along with its digit, in place of the frame's
  // bright white.
  EXPECT_EQ(screen.attributeAt(10, 7), 12);
  EXPECT_EQ(screen.rowText(11).substr(0, 7), bar + " -1  " + bar);
}

// Every cell of the pane holds the glyph and the colours of the buffer's cell.
void expectPaneShowsTheBuffer(const terminal::Pane& pane) {
  dos::Screen drawn;
  drawSampleRun(drawn);
  // The bounds are the pane's, so for a terminal smaller than the buffer only the visible top left
  // part is compared.
  for (int row = 1; row <= pane.rows; ++row) {
    for (int column = 1; column <= pane.columns; ++column) {
      // The cast matters where `char` is signed: the bar, 0xB3, would otherwise be passed as a
      // negative number and not as 179.
      EXPECT_EQ(pane.at(row, column).glyph,
                dos::cp437Glyph(static_cast<unsigned char>(drawn.characterAt(row, column))))
          << "row " << row << ", column " << column;
      EXPECT_EQ(pane.at(row, column).attribute, drawn.attributeAt(row, column))
          << "row " << row << ", column " << column;
    }
  }
}

TEST(StatusScreenOnTerminal, RealTerminalShowsTheSampleRun) {
  if (!terminal::tmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
  // On Linux this link names the running executable, so the child is this very program wherever it
  // was built.
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  // The process number keeps test programs running at the same time from sharing the file.
  const std::string stdoutFile =
      (std::filesystem::temp_directory_path() / ("kelpra-status-" + std::to_string(getpid())))
          .string();
  terminal::RunOptions options;
  options.environment = {{"KELPRA_DRAW_SAMPLE_RUN", "1"}};
  options.standardOutput = stdoutFile;
  const terminal::Pane pane = terminal::runInTerminal({self}, options);
  // Fatal, because a pane whose program did not finish may hold only part of the drawing.
  ASSERT_TRUE(pane.finished) << pane.text();

  // What the terminal shows, in UTF-8 and without trailing blanks; the empty third entry is the
  // gap between the title and the frame.
  const char* rows[] = {
      "KELPRA v 1.0",
      "────────────────────────────────",
      "",
      "│ Processing Archive File :  EXAMPLE.ZIP  │",
      "├─────────────────────────────────────────┤",
      "│ ■   │  Reading Files in ARC             │",
      "│ ■   │  Check for DIZ Files in ARC       │",
      "│ ■   │  Writing File List                │",
      "│ ■   │  Moving File                      │",
      "│  3  │  Files moved                      │",
      "│  5  │  Files processed                  │",
  };
  for (int row = 1; row <= 11; ++row) EXPECT_EQ(pane.rowText(row), rows[row - 1]) << pane.text();
  for (int row = 12; row <= 25; ++row) EXPECT_EQ(pane.rowText(row), "") << row;

  // The rows above compare text alone; this adds the colours of each cell.
  expectPaneShowsTheBuffer(pane);
  // Row 20, column 7 is where `drawSampleRun` put the cursor before drawing, so the writes have to
  // leave it there on the terminal too.
  EXPECT_EQ(pane.cursorRow, 20);
  EXPECT_EQ(pane.cursorColumn, 7);
  EXPECT_TRUE(pane.cursorVisible);

  std::ifstream written(stdoutFile);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(written), {}), "")
      << "the screen must not go to standard output";
  std::filesystem::remove(stdoutFile);
}

TEST(StatusScreenOnTerminal, SmallTerminalIsClippedNotScrolled) {
  if (!terminal::tmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  terminal::RunOptions options;
  options.rows = 10;  // the frame's last row falls off; row 10 ends in the corner cell
  // The frame is 43 columns wide, so its right side is cut off, and of the archive name, which
  // starts in column 30, only the first letter remains.
  options.columns = 30;
  options.environment = {{"KELPRA_DRAW_SAMPLE_RUN", "1"}};
  const terminal::Pane pane = terminal::runInTerminal({self}, options);
  ASSERT_TRUE(pane.finished) << pane.text();
  // Had the terminal scrolled or wrapped a line, the rows would be shifted and would no longer
  // match the buffer.
  expectPaneShowsTheBuffer(pane);
  // The requested row 20 does not exist here, so the cursor stops in the last row; column 7 fits
  // and is kept.
  EXPECT_EQ(pane.cursorRow, 10);
  EXPECT_EQ(pane.cursorColumn, 7);
}

TEST(StatusScreenOnTerminal, DumbTerminalIsLeftAlone) {
  if (!terminal::tmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  terminal::RunOptions options;
  options.environment = {{"KELPRA_DRAW_SAMPLE_RUN", "1"}, {"TERM", "dumb"}};
  const terminal::Pane pane = terminal::runInTerminal({self}, options);
  ASSERT_TRUE(pane.finished);
  // 25 empty rows, each with its newline: the program ends normally, yet neither text nor control
  // sequences appear on such a terminal.
  EXPECT_EQ(pane.text(), std::string(25, '\n'));
}

}  // namespace
