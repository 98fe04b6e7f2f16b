// The status screen and the error exit as a real 80x25 terminal shows them.

#include <gtest/gtest.h>

#include "testing/e2e_support.h"
#include "testing/terminal.h"

namespace {

using namespace e2e;

// Runs kelpra in a tmux pane and checks the picture it leaves behind, down to glyphs, colours and
// the cursor. A test lists stretches of text as Expected values, and expectCells walks each one
// through the pane, one cell per glyph, comparing the cell's attribute with these colour numbers.
// Rows and columns count from 1. The Terminal fixture skips its tests where tmux is missing.
constexpr uint8_t green = 10, red = 12, yellow = 14, white = 15, grey = 7;

struct Expected {
  int row;
  int column;
  uint8_t attribute;
  std::string text;  // UTF-8 glyphs
};

std::string repeat(const std::string& glyph, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += glyph;
  return text;
}

void expectCells(const terminal::Pane& pane, const Expected& expected) {
  int column = expected.column;
  for (std::size_t i = 0; i < expected.text.size(); ++column) {
    std::size_t length = 1;
    // UTF-8 continuation bytes have the top bits 10, so they join the glyph before them. The three
    // bytes of "│" give length 3: the byte index moves by 3 but the column by 1, which holds only
    // for glyphs one cell wide.
    while (i + length < expected.text.size() &&
           (static_cast<unsigned char>(expected.text[i + length]) & 0xC0) == 0x80)
      ++length;
    const terminal::PaneCell& cell = pane.at(expected.row, column);
    EXPECT_EQ(cell.glyph, expected.text.substr(i, length))
        << "row " << expected.row << " column " << column << "\n"
        << pane.text();
    EXPECT_EQ(cell.attribute, expected.attribute) << "row " << expected.row << " column " << column;
    i += length;
  }
}

class Terminal : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp also keeps the test body from running.
    if (!terminal::tmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
  }
};

TEST_F(Terminal, StatusScreenAfterSeveralArchives) {
  Bbs bbs;
  makeZip(bbs.upload("ALPHA.ZIP"), {{"FILE_ID.DIZ", "Alpha\r\n"}});
  makeZip(bbs.upload("BETA.ZIP"), {{"README.TXT", "no description\r\n"}});
  makeZip(bbs.upload("GAMMA.ZIP"), {{"FILE_ID.DIZ", "Gamma\r\n"}});
  makeZip(bbs.upload("NODIZ.ZIP"), {{"README.TXT", "none\r\n"}});
  // This 12-character name comes just before NODIZ.ZIP in name order. The three blanks expected
  // after NODIZ.ZIP therefore show that the "ZIP" of the longer name was wiped. Three of the five
  // archives hold a description, hence 3 moved and 5 processed.
  makeZip(bbs.upload("LONGNAME.ZIP"), {{"FILE_ID.DIZ", "Long\r\n"}});

  terminal::RunOptions options;
  options.workingDirectory = (bbs / "incoming").string();
  for (const auto& [name, value] : bbs.environment()) options.environment.push_back({name, value});
  const terminal::Pane pane = terminal::runInTerminal({binary("kelpra"), "../kelpra.cfg"}, options);
  ASSERT_TRUE(pane.finished) << pane.text();
  EXPECT_EQ(pane.exitStatus, 0);

  const std::string bar = "│", rule = "─";
  const std::string frameRow = bar + std::string(5, ' ') + bar + std::string(35, ' ') + bar;
  // The last archive in name order is NODIZ.ZIP: no description, so marks 3
  // and 4 stay pending.
  const Expected cells[] = {
      {1, 1, green, "KELPRA v 1.0"},
      {2, 1, white, repeat(rule, 32)},
      {4, 1, white, bar},
      {4, 3, yellow, "Processing Archive File : "},
      {4, 30, red, "NODIZ.ZIP   "},
      {4, 43, white, bar},
      {5, 1, white, "├" + repeat(rule, 41) + "┤"},
      {6, 1, white, bar},
      {6, 3, green, "■"},
      {6, 7, white, bar},
      {6, 10, yellow, "Reading Files in ARC"},
      {6, 43, white, bar},
      {7, 3, green, "■"},
      {7, 10, yellow, "Check for DIZ Files in ARC"},
      {8, 3, red, "■"},
      {8, 10, yellow, "Writing File List"},
      {9, 3, red, "■"},
      {9, 10, yellow, "Moving File"},
      {10, 1, white, bar},
      {10, 3, red, " 3"},
      {10, 10, yellow, "Files moved"},
      {11, 3, red, " 5"},
      {11, 10, yellow, "Files processed"},
      {11, 43, white, bar},
  };
  // Each stretch is checked on its own; in row 5 the corner is at column 1, the 41 rules fill 2 to
  // 42 and the closing corner falls on 43.
  for (const Expected& expected : cells) expectCells(pane, expected);
  EXPECT_EQ(pane.rowText(3), "");
  EXPECT_EQ(pane.rowText(12), "");
  EXPECT_EQ(pane.rowText(13), "");
  EXPECT_EQ(pane.at(3, 1).attribute, grey);
  EXPECT_TRUE(pane.cursorVisible);
  EXPECT_EQ(pane.cursorRow, 13);
  EXPECT_EQ(pane.cursorColumn, 1);
}

TEST_F(Terminal, ErrorExitForAnEmptyCommandTail) {
  Scratch scratch;
  terminal::RunOptions options;
  options.workingDirectory = scratch.root().string();
  const terminal::Pane pane = terminal::runInTerminal({binary("kelpra")}, options);
  ASSERT_TRUE(pane.finished) << pane.text();
  // Even the error exit ends with status 0, so only the text tells the two apart.
  EXPECT_EQ(pane.exitStatus, 0);
  EXPECT_EQ(pane.rowText(1), "KELPRA v 1.0");
  EXPECT_EQ(pane.rowText(2), "");
  EXPECT_EQ(pane.rowText(3), "Error : No command line parms.");
  for (int row = 4; row <= 25; ++row) EXPECT_EQ(pane.rowText(row), "") << pane.text();
  // The title is grey here but green on the status screen, so this cell shows that the error text
  // is printed plainly.
  EXPECT_EQ(pane.at(1, 1).attribute, grey);
  EXPECT_TRUE(pane.cursorVisible);
  EXPECT_EQ(pane.cursorRow, 4);
  EXPECT_EQ(pane.cursorColumn, 1);
}

}  // namespace
