#include "dos/screen.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>

#include "dos/cp437.h"
#include "dos/environment.h"

namespace dos {

namespace {

constexpr int minimumRows = 25;
constexpr uint8_t clearedAttribute = 7;

// A terminal that does not report its size is taken as the classic 24x80, so
// that nothing is ever drawn below its last row.
constexpr int fallbackTerminalRows = 24;
constexpr int fallbackTerminalColumns = 80;

// The PC numbers its colours blue-first (CGA: 1 blue, 4 red), ANSI red-first
// (1 red, 4 blue); the swap is its own inverse.
constexpr int ansiColour[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Plain arrays, not std::string: the screen may be drawn from another
// translation unit's static initialisation, before this one's has run.
constexpr char escape[] = "\x1b";
constexpr char csi[] = "\x1b[";

std::string cursorTo(int row, int column) {
  return csi + std::to_string(row) + ";" + std::to_string(column) + "H";
}

// Low nibble foreground, high nibble background; 8-15 are the bright colours.
std::string sgrFor(uint8_t attribute) {
  const int foreground = attribute & 0x0F;
  const int background = attribute >> 4;
  const int fg = (foreground < 8 ? 30 : 90) + ansiColour[foreground & 7];
  const int bg = (background < 8 ? 40 : 100) + ansiColour[background & 7];
  return std::string(csi) + "0;" + std::to_string(fg) + ";" + std::to_string(bg) + "m";
}

}  // namespace

// Draws on a terminal descriptor. Each screen operation becomes one write of
// one escape string, so an update costs one system call.
class TerminalOutput {
 public:
  TerminalOutput(int descriptor, bool owned, int rows, int columns)
      : descriptor_(descriptor), owned_(owned), rows_(rows), columns_(columns) {}
  ~TerminalOutput() {
    if (owned_) ::close(descriptor_);
  }
  TerminalOutput(const TerminalOutput&) = delete;
  TerminalOutput& operator=(const TerminalOutput&) = delete;

  int rows() const { return rows_; }
  int columns() const { return columns_; }

  // A terminal that fails a write (hung up, gone) is not written again: the
  // run goes on with the buffer alone.
  void send(const std::string& bytes) {
    std::size_t done = 0;
    while (!broken_ && done < bytes.size()) {
      const ssize_t written = ::write(descriptor_, bytes.data() + done, bytes.size() - done);
      if (written > 0)
        done += static_cast<std::size_t>(written);
      else if (written == 0 || errno != EINTR)
        broken_ = true;
    }
  }

 private:
  int descriptor_;
  bool owned_;
  int rows_;
  int columns_;
  bool broken_ = false;
};

Screen::Screen(int rows)
    : rows_(std::max(rows, minimumRows)), cells_(static_cast<std::size_t>(rows_) * columns) {}

Screen Screen::forTerminal() {
  // A dumb terminal cannot address the cursor; any other one, named or not,
  // is drawn on.
  if (environmentValue("TERM") == "dumb") return Screen();
  const int descriptor = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (descriptor < 0) return Screen();
  int terminalRows = fallbackTerminalRows;
  int terminalColumns = fallbackTerminalColumns;
  winsize size{};
  if (::ioctl(descriptor, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    terminalRows = size.ws_row;
    terminalColumns = size.ws_col;
  }
  Screen screen(terminalRows);
  screen.terminal_ =
      std::make_unique<TerminalOutput>(descriptor, true, terminalRows, terminalColumns);
  return screen;
}

Screen Screen::onTerminal(int descriptor, int terminalRows, int terminalColumns) {
  Screen screen(terminalRows);
  screen.terminal_ = std::make_unique<TerminalOutput>(descriptor, false, std::max(terminalRows, 1),
                                                      std::max(terminalColumns, 1));
  return screen;
}

Screen::~Screen() = default;
Screen::Screen(Screen&&) noexcept = default;
Screen& Screen::operator=(Screen&&) noexcept = default;

void Screen::clearScreen() {
  std::fill(cells_.begin(), cells_.end(), Cell{});
  cursorRow_ = 1;
  cursorColumn_ = 1;
  // The erase takes the current background, so the cleared cells are black
  // whatever the terminal's own default colours are.
  if (terminal_) terminal_->send(sgrFor(clearedAttribute) + csi + "2J" + csi + "H" + csi + "0m");
}

void Screen::writeAt(std::string_view text, int row, int column, uint8_t attribute) {
  if (row < 1 || row > rows_) return;
  // Cells left of column 1 or right of column 80 do not exist: cut, never wrap.
  const long start = column;
  const long end = std::min(start + static_cast<long>(text.size()) - 1, long{columns});
  if (std::max(start, 1L) > end) return;
  const int first = static_cast<int>(std::max(start, 1L));
  const int last = static_cast<int>(end);
  auto byteFor = [&](int c) { return text[static_cast<std::size_t>(c - start)]; };
  for (int c = first; c <= last; ++c) {
    Cell& cell = cells_[static_cast<std::size_t>(row - 1) * columns + (c - 1)];
    cell.character = byteFor(c);
    cell.attribute = attribute;
  }
  if (!terminal_ || row > terminal_->rows()) return;
  const int lastShown = std::min(last, terminal_->columns());
  if (first > lastShown) return;
  // Save and restore keep the cursor where it was; autowrap is off while the
  // glyphs go out, so a write ending in the bottom right cell cannot scroll.
  std::string bytes =
      std::string(escape) + "7" + csi + "?7l" + cursorTo(row, first) + sgrFor(attribute);
  for (int c = first; c <= lastShown; ++c) {
    bytes += cp437Glyph(static_cast<unsigned char>(byteFor(c)));
  }
  bytes += std::string(csi) + "?7h" + escape + "8" + csi + "0m";
  terminal_->send(bytes);
}

void Screen::hideCursor() {
  cursorVisible_ = false;
  if (terminal_) terminal_->send(std::string(csi) + "?25l");
}

void Screen::showCursor() {
  cursorVisible_ = true;
  if (terminal_) terminal_->send(std::string(csi) + "?25h");
}

void Screen::moveCursor(int row, int column) {
  cursorRow_ = std::clamp(row, 1, rows_);
  cursorColumn_ = std::clamp(column, 1, static_cast<int>(columns));
  if (terminal_) {
    terminal_->send(cursorTo(std::min(cursorRow_, terminal_->rows()),
                             std::min(cursorColumn_, terminal_->columns())));
  }
}

char Screen::characterAt(int row, int column) const {
  if (row < 1 || row > rows_ || column < 1 || column > columns) return ' ';
  return cells_[static_cast<std::size_t>(row - 1) * columns + (column - 1)].character;
}

uint8_t Screen::attributeAt(int row, int column) const {
  if (row < 1 || row > rows_ || column < 1 || column > columns) return clearedAttribute;
  return cells_[static_cast<std::size_t>(row - 1) * columns + (column - 1)].attribute;
}

std::string Screen::rowText(int row) const {
  std::string text;
  text.reserve(columns);
  for (int column = 1; column <= columns; ++column) text += characterAt(row, column);
  return text;
}

}  // namespace dos
