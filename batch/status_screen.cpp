#include "batch/status_screen.h"

#include "dos/text.h"

namespace batch {
namespace {

// Attributes: foreground in the low nibble, all on black.
constexpr uint8_t litAttribute = 10;       // light green: the title, a lit mark
constexpr uint8_t changingAttribute = 12;  // light red: name, pending mark, counters
constexpr uint8_t labelAttribute = 14;     // yellow
constexpr uint8_t frameAttribute = 15;     // bright white: the rule and the frame

// Box and mark characters in code page 437.
constexpr char bar = '\xB3';
constexpr char horizontal = '\xC4';
constexpr char leftTee = '\xC3';
constexpr char rightTee = '\xB4';
constexpr char mark = '\xFE';

constexpr int nameRow = 4;
constexpr int nameColumn = 30;
constexpr int firstStepRow = 6;  // step n stands in row 5 + n
constexpr int filesMovedRow = 10;
constexpr int filesProcessedRow = 11;
constexpr int cellColumn = 3;  // the mark or counter between the first two bars
constexpr int labelColumn = 10;

// Bars in columns 1, 7 and 43.
std::string frameRow() { return bar + std::string(5, ' ') + bar + std::string(35, ' ') + bar; }

void showCounter(dos::Screen& screen, int row, int16_t count) {
  screen.writeAt(counterText(count), row, cellColumn, changingAttribute);
}

}  // namespace

void drawTitle(dos::Screen& screen) {
  screen.writeAt(programTitle, 1, 1, litAttribute);
  screen.writeAt(std::string(32, horizontal), 2, 1, frameAttribute);
}

void drawFrame(dos::Screen& screen) {
  screen.writeAt(bar + std::string(41, ' ') + bar, nameRow, 1, frameAttribute);
  screen.writeAt("Processing Archive File : ", nameRow, 3, labelAttribute);
  screen.writeAt(leftTee + std::string(41, horizontal) + rightTee, 5, 1, frameAttribute);
  const std::string_view labels[] = {"Reading Files in ARC", "Check for DIZ Files in ARC",
                                     "Writing File List",    "Moving File",
                                     "Files moved",          "Files processed"};
  int row = firstStepRow;
  for (std::string_view label : labels) {
    screen.writeAt(frameRow(), row, 1, frameAttribute);
    screen.writeAt(label, row, labelColumn, labelAttribute);
    if (row == filesMovedRow || row == filesProcessedRow) showCounter(screen, row, 0);
    ++row;
  }
}

// Always the whole field, so that a shorter name covers a longer one and a
// longer text cannot reach the frame.
void showArchiveName(dos::Screen& screen, std::string_view nameField) {
  screen.writeAt(dos::padRight(nameField, archiveNameFieldWidth), nameRow, nameColumn,
                 changingAttribute);
}

void resetStepMarks(dos::Screen& screen) {
  for (int step = readingFiles; step <= movingFile; ++step) {
    screen.writeAt(std::string(1, mark), firstStepRow - 1 + step, cellColumn, changingAttribute);
  }
}

void markStep(dos::Screen& screen, int step) {
  if (step < readingFiles || step > movingFile) return;
  screen.writeAt(std::string(1, mark), firstStepRow - 1 + step, cellColumn, litAttribute);
}

void showFilesMoved(dos::Screen& screen, int16_t count) {
  showCounter(screen, filesMovedRow, count);
}

void showFilesProcessed(dos::Screen& screen, int16_t count) {
  showCounter(screen, filesProcessedRow, count);
}

std::string counterText(int16_t value) {
  const std::string digits = std::to_string(value);
  return value < 0 ? digits : " " + digits;
}

}  // namespace batch
