#pragma once
// The PC colour text screen: 80 columns of cells (a CP437 character and an
// attribute byte), rows and columns counted from 1.
//
// The buffer is always kept, so tests read cells. When the process has a
// controlling terminal (/dev/tty) and TERM is not "dumb", every change is
// also drawn there with cursor addressing and 16-colour SGR: CGA colours
// mapped to ANSI order, 8-15 as the bright colours, CP437 shown as UTF-8
// glyphs. A write leaves the terminal's cursor where it was and never
// scrolls: what lies outside the terminal is clipped. Nothing ever goes to
// standard output.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace dos {

class TerminalOutput;  // the renderer, private to screen.cpp

class Screen {
 public:
  static constexpr int columns = 80;

  // A buffer of `rows` rows (at least 25) and no terminal.
  explicit Screen(int rows = 25);
  // The controlling terminal, sized to its rows (at least 25); a buffer only
  // when there is no terminal or TERM is dumb.
  static Screen forTerminal();
  // A screen drawn on an already open terminal descriptor (tests use a pty).
  static Screen onTerminal(int descriptor, int terminalRows, int terminalColumns);

  ~Screen();
  Screen(Screen&&) noexcept;
  Screen& operator=(Screen&&) noexcept;

  void clearScreen();
  void writeAt(std::string_view text, int row, int column, uint8_t attribute);
  void hideCursor();
  void showCursor();
  void moveCursor(int row, int column);

  int rows() const { return rows_; }
  char characterAt(int row, int column) const;
  uint8_t attributeAt(int row, int column) const;
  std::string rowText(int row) const;  // the row's 80 characters
  bool cursorVisible() const { return cursorVisible_; }
  int cursorRow() const { return cursorRow_; }
  int cursorColumn() const { return cursorColumn_; }

 private:
  struct Cell {
    char character = ' ';
    uint8_t attribute = 7;
  };
  int rows_;
  std::vector<Cell> cells_;
  bool cursorVisible_ = true;
  int cursorRow_ = 1;
  int cursorColumn_ = 1;
  std::unique_ptr<TerminalOutput> terminal_;
};

}  // namespace dos
