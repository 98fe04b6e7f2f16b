/*
 * Checks the text screen from two sides: the cells and cursor state kept in the buffer, and the
 * exact bytes that reach a terminal. The buffer tests use a screen without a terminal and read it
 * back through its accessors. The terminal tests draw on the slave end of a pseudo-terminal opened
 * for each test and compare what arrives at the master end with a hand-built escape string. Whole
 * strings are compared, so reordering or splitting the sequences fails here even when the picture
 * would look the same.
 */
#include "dos/screen.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <functional>

namespace {

using namespace std::string_literals;

TEST(ScreenBuffer, StartsBlankWithAtLeast25Rows) {
  dos::Screen small(10);
  EXPECT_EQ(small.rows(), 25);
  EXPECT_EQ(dos::Screen(40).rows(), 40);
  EXPECT_EQ(small.rowText(25), std::string(80, ' '));
  EXPECT_EQ(small.attributeAt(25, 80), 7);
  EXPECT_TRUE(small.cursorVisible());
  EXPECT_EQ(small.cursorRow(), 1);
  EXPECT_EQ(small.cursorColumn(), 1);
}

TEST(ScreenBuffer, WriteChangesOnlyItsCellsAndNeverTheCursor) {
  dos::Screen screen;
  screen.moveCursor(13, 5);
  screen.hideCursor();
  screen.writeAt("AB\0\xFE"s, 3, 78, 0x1E);  // the last two bytes fall off the row
  // An empty text ends at column 0, before its own start, so the write returns before a cell takes
  // 0x4F.
  screen.writeAt("", 3, 1, 0x4F);
  screen.writeAt("X", 26, 1, 0x4F);    // below the last row
  screen.writeAt("XYZ", 5, -1, 0x0A);  // starts left of column 1

  // The s suffix keeps NUL as a counted byte: A, B and NUL fill columns 78 to 80, and 0xFE would
  // need column 81.
  EXPECT_EQ(screen.rowText(3), std::string(77, ' ') + "AB\0"s);
  EXPECT_EQ(screen.attributeAt(3, 77), 7);
  EXPECT_EQ(screen.attributeAt(3, 78), 0x1E);
  EXPECT_EQ(screen.attributeAt(3, 80), 0x1E);
  EXPECT_EQ(screen.rowText(4), std::string(80, ' '));  // nothing wrapped
  // X and Y fall on columns -1 and 0, which leaves Z for column 1 and column 2 untouched.
  EXPECT_EQ(screen.characterAt(5, 1), 'Z');
  EXPECT_EQ(screen.attributeAt(5, 2), 7);
  EXPECT_EQ(screen.cursorRow(), 13);
  EXPECT_EQ(screen.cursorColumn(), 5);
  EXPECT_FALSE(screen.cursorVisible());
}

TEST(ScreenBuffer, ClearBlanksEveryRowAndHomesTheCursor) {
  dos::Screen screen(40);
  screen.writeAt("KELPRA", 40, 75, 0x0C);
  screen.writeAt("X", 1, 1, 0x0F);
  screen.moveCursor(13, 1);
  screen.hideCursor();
  screen.clearScreen();
  for (int row = 1; row <= 40; ++row) {
    ASSERT_EQ(screen.rowText(row), std::string(80, ' ')) << row;
    // Column 75 of row 40 held the K in 0x0C, so this shows that attributes are reset along with
    // characters.
    ASSERT_EQ(screen.attributeAt(row, 75), 7) << row;
  }
  EXPECT_EQ(screen.cursorRow(), 1);
  EXPECT_EQ(screen.cursorColumn(), 1);
  EXPECT_FALSE(screen.cursorVisible());  // clearing leaves the cursor's visibility alone
}

// A pseudo-terminal in raw mode: what the screen writes to the slave side is
// read back unchanged from the master side.
class TerminalBytes : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
    termios mode{};
    // cfmakeraw edits an existing mode, so the current one is read first.
    tcgetattr(slave_, &mode);
    cfmakeraw(&mode);
    tcsetattr(slave_, TCSANOW, &mode);
  }
  // onTerminal does not take ownership of the descriptor, so the fixture closes both ends itself.
  void TearDown() override {
    close(master_);
    close(slave_);
  }

  // Everything the terminal received while `draw` ran.
  std::string received(const std::function<void()>& draw) {
    draw();
    return drain();
  }

  // The slave stays open, so no end of file marks the end of the output; 20 ms of silence does. An
  // expected empty result comes back the same way, after one such wait.
  std::string drain() {
    std::string bytes;
    pollfd ready{master_, POLLIN, 0};
    char buffer[4096];
    while (poll(&ready, 1, 20) > 0) {
      const ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) break;
      bytes.append(buffer, static_cast<std::size_t>(n));
    }
    return bytes;
  }

  int master_ = -1;
  int slave_ = -1;
};

const std::string csi = "\x1b[";
std::string framedWrite(const std::string& position, const std::string& sgr,
                        const std::string& glyphs) {
  // The literal is split because a hex escape takes in every hex digit after it: "\x1b7" would be
  // one escape, not ESC and a 7.
  return "\x1b"
         "7" +
         csi + "?7l" + csi + position + "H" + csi + sgr + "m" + glyphs + csi + "?7h" +
         "\x1b"
         "8" +
         csi + "0m";
}

TEST_F(TerminalBytes, WriteIsPositionedColouredAndRestoresTheCursor) {
  auto screen = dos::Screen::onTerminal(slave_, 25, 80);
  // 0x1E has foreground 14, 90 + 3 = 93, and background 1, 40 + 4 = 44. The bytes 0x01, 0x7F and
  // NUL must arrive as glyphs or a blank, not as control bytes.
  EXPECT_EQ(received([&] { screen.writeAt("A\xC4\x01\x7F\0"s, 4, 3, 0x1E); }),
            framedWrite("4;3", "0;93;44", "A─☺⌂ "));
}

TEST_F(TerminalBytes, AttributesMapToAnsiColours) {
  struct Case {
    uint8_t attribute;
    const char* sgr;
  } cases[] = {
      {0x07, "0;37;40"},   // light grey on black
      {0x0A, "0;92;40"},   // light green
      {0x0C, "0;91;40"},   // light red: CGA 4 is ANSI 1
      {0x0E, "0;93;40"},   // yellow: CGA 6 (brown) brightened
      {0x0F, "0;97;40"},   // bright white
      {0x41, "0;34;41"},   // blue on red
      {0x36, "0;33;46"},   // brown on cyan
      {0xD9, "0;94;105"},  // light blue on light magenta
  };
  auto screen = dos::Screen::onTerminal(slave_, 25, 80);
  for (const Case& c : cases) {
    EXPECT_EQ(received([&] { screen.writeAt("x", 1, 1, c.attribute); }),
              framedWrite("1;1", c.sgr, "x"))
        << int(c.attribute);
  }
}

TEST_F(TerminalBytes, WritesAreClippedToTheTerminal) {
  // The terminal is smaller than the buffer, which keeps its minimum of 25 rows and its 80
  // columns.
  auto screen = dos::Screen::onTerminal(slave_, 20, 40);
  EXPECT_EQ(screen.rows(), 25);
  // The text covers columns 38 to 42 and the terminal ends at 40, so ABC is sent while D and E
  // stay in the buffer alone.
  EXPECT_EQ(received([&] { screen.writeAt("ABCDE", 3, 38, 0x07); }),
            framedWrite("3;38", "0;37;40", "ABC"));
  EXPECT_EQ(received([&] { screen.writeAt("hidden", 22, 1, 0x07); }), "");
  EXPECT_EQ(received([&] { screen.writeAt("hidden", 2, 41, 0x07); }), "");
  EXPECT_EQ(screen.rowText(22).substr(0, 6), "hidden");  // the buffer keeps it
  EXPECT_EQ(screen.characterAt(3, 42), 'E');
  // The buffer accepts row 22, column 50; only the position sent is pulled back to the terminal's
  // last row and column.
  EXPECT_EQ(received([&] { screen.moveCursor(22, 50); }), csi + "20;40H");
}

TEST_F(TerminalBytes, ClearAndCursorOperations) {
  auto screen = dos::Screen::onTerminal(slave_, 25, 80);
  EXPECT_EQ(received([&] { screen.clearScreen(); }),
            csi + "0;37;40m" + csi + "2J" + csi + "H" + csi + "0m");
  EXPECT_EQ(received([&] { screen.hideCursor(); }), csi + "?25l");
  EXPECT_EQ(received([&] { screen.showCursor(); }), csi + "?25h");
  EXPECT_EQ(received([&] { screen.moveCursor(13, 1); }), csi + "13;1H");
}

}  // namespace
