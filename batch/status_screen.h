#pragma once
// The status screen of a run, drawn with the screen's cell operations.
//
//  1 KELPRA v 1.0
//  2 ────────────────────────────────
//  4 │ Processing Archive File :  EXAMPLE.ZIP  │
//  5 ├─────────────────────────────────────────┤
//  6 │ ■   │  Reading Files in ARC             │
//  7 │ ■   │  Check for DIZ Files in ARC       │
//  8 │ ■   │  Writing File List                │
//  9 │ ■   │  Moving File                      │
// 10 │  3  │  Files moved                      │
// 11 │  5  │  Files processed                  │

#include <cstdint>
#include <string>
#include <string_view>

#include "dos/screen.h"

namespace batch {

inline constexpr std::string_view programTitle = "KELPRA v 1.0";

// The archive name's field in row 4.
inline constexpr std::size_t archiveNameFieldWidth = 12;
// Where the cursor is left when the run ends: the row below the frame.
inline constexpr int closingCursorRow = 13;
inline constexpr int closingCursorColumn = 1;

// The steps, numbered by their rows' labels.
enum Step : int { readingFiles = 1, checkingForDiz = 2, writingFileList = 3, movingFile = 4 };

void drawTitle(dos::Screen& screen);
void drawFrame(dos::Screen& screen);
void showArchiveName(dos::Screen& screen, std::string_view nameField);
void resetStepMarks(dos::Screen& screen);
void markStep(dos::Screen& screen, int step);
void showFilesMoved(dos::Screen& screen, int16_t count);
void showFilesProcessed(dos::Screen& screen, int16_t count);

// " 0", " 42", "-1": a blank or "-", then the digits.
std::string counterText(int16_t value);

}  // namespace batch
