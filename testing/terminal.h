#pragma once
// Runs a program in a real terminal and reads the terminal back as cells.
//
// The program runs in a detached tmux pane (80x25 unless asked otherwise, no
// status line) on a private tmux server whose socket lives in a fresh
// temporary directory, so parallel tests never meet. When the program has
// ended, the pane is captured with its colours and each cell is turned back
// into its UTF-8 glyph and a PC attribute byte (CGA colour order, 8-15 the
// bright colours; the terminal's default colours read as 7 on 0).
//
//   auto pane = terminal::runInTerminal({KELPRA_BINARY_DIR "/bin/kelpra"});
//   EXPECT_EQ(pane.rowText(1), "KELPRA v 1.0");
//   EXPECT_EQ(pane.at(1, 1).attribute, 7);

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "dos/environment.h"

namespace terminal {

struct PaneCell {
  std::string glyph = " ";
  uint8_t attribute = 7;
};

struct Pane {
  int rows = 0;
  int columns = 0;
  std::vector<std::vector<PaneCell>> cells;  // [row - 1][column - 1]
  int cursorRow = 0;                         // 1-based
  int cursorColumn = 0;
  bool cursorVisible = false;
  bool finished = false;  // false: the program was still running at the timeout
  int exitStatus = -1;    // the program's exit status when it finished
  std::string captured;   // the pane as tmux printed it, escapes included

  const PaneCell& at(int row, int column) const { return cells.at(row - 1).at(column - 1); }
  // The row's glyphs with trailing blanks removed.
  std::string rowText(int row) const {
    std::string text;
    for (const PaneCell& cell : cells.at(row - 1)) text += cell.glyph;
    const std::size_t end = text.find_last_not_of(' ');
    return end == std::string::npos ? "" : text.substr(0, end + 1);
  }
  // All rows, each as rowText, joined by "\n" (handy in failure messages).
  std::string text() const {
    std::string all;
    for (int row = 1; row <= rows; ++row) all += rowText(row) + "\n";
    return all;
  }
};

struct RunOptions {
  int rows = 25;
  int columns = 80;
  std::string workingDirectory;                                  // empty: the caller's
  std::vector<std::pair<std::string, std::string>> environment;  // set for the program
  std::string standardOutput;  // a file to send the program's standard output to
  std::chrono::milliseconds timeout{10000};
};

namespace detail {

inline std::string shellQuoted(const std::string& word) {
  std::string quoted = "'";
  for (char c : word) quoted += (c == '\'') ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// Runs tmux with `arguments` and returns its standard output. TMUX is dropped
// from its environment so that a test run inside tmux still gets its own server.
inline std::string tmux(const std::vector<std::string>& arguments, int* status = nullptr) {
  std::vector<std::string> words = {"tmux"};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (char** variable = dos::environmentBlock(); *variable != nullptr; ++variable) {
    const std::string_view entry(*variable);
    if (entry.starts_with("TMUX=") || entry.starts_with("TMUX_PANE=")) continue;
    envp.push_back(*variable);
  }
  envp.push_back(nullptr);

  int pipeEnds[2];
  if (pipe2(pipeEnds, O_CLOEXEC) != 0) return "";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, "tmux", &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(pipeEnds[1]);
  std::string output;
  char buffer[4096];
  ssize_t n = 0;
  while (spawned == 0 && (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0) {
    output.append(buffer, static_cast<std::size_t>(n));
  }
  close(pipeEnds[0]);
  int waitStatus = 0;
  if (spawned == 0) waitpid(pid, &waitStatus, 0);
  if (status != nullptr) {
    *status = (spawned == 0 && WIFEXITED(waitStatus)) ? WEXITSTATUS(waitStatus) : -1;
  }
  return output;
}

// ANSI numbers colours red-first, the PC blue-first; the swap is its own inverse.
inline int pcColour(int ansi) {
  constexpr int swapped[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return swapped[ansi & 7];
}

// Applies one SGR parameter list (the text between "ESC [" and "m").
inline void applySgr(const std::string& parameters, int& foreground, int& background) {
  std::vector<int> values;
  std::stringstream stream(parameters);
  std::string item;
  while (std::getline(stream, item, ';'))
    values.push_back(item.empty() ? 0 : std::atoi(item.c_str()));
  if (values.empty()) values.push_back(0);
  for (std::size_t i = 0; i < values.size(); ++i) {
    const int v = values[i];
    if (v == 0) {
      foreground = 7;
      background = 0;
    } else if (v >= 30 && v <= 37) {
      foreground = pcColour(v - 30);
    } else if (v == 39) {
      foreground = 7;
    } else if (v >= 40 && v <= 47) {
      background = pcColour(v - 40);
    } else if (v == 49) {
      background = 0;
    } else if (v >= 90 && v <= 97) {
      foreground = 8 + pcColour(v - 90);
    } else if (v >= 100 && v <= 107) {
      background = 8 + pcColour(v - 100);
    } else if ((v == 38 || v == 48) && i + 1 < values.size()) {
      // 256-colour (5;n) or direct colour (2;r;g;b): only the first 16 map back.
      int& target = (v == 38) ? foreground : background;
      if (values[i + 1] == 5 && i + 2 < values.size()) {
        const int n = values[i + 2];
        if (n >= 0 && n < 16) target = (n < 8 ? 0 : 8) + pcColour(n);
        i += 2;
      } else if (values[i + 1] == 2) {
        i += 4;
      }
    }
  }
}

// One captured line: SGR escapes change the colours, every other escape is
// skipped, and each UTF-8 character fills one cell. tmux carries the colours
// over from the line before; cells never written (after a clear) read as 7.
inline std::vector<PaneCell> parseLine(const std::string& line, int columns, int& foreground,
                                       int& background) {
  std::vector<PaneCell> cells;
  std::size_t i = 0;
  while (i < line.size()) {
    const unsigned char byte = static_cast<unsigned char>(line[i]);
    if (byte == 0x1B && i + 1 < line.size() && line[i + 1] == '[') {
      std::size_t end = i + 2;
      while (end < line.size() && !(line[end] >= 0x40 && line[end] <= 0x7E)) ++end;
      if (end < line.size() && line[end] == 'm') {
        applySgr(line.substr(i + 2, end - i - 2), foreground, background);
      }
      i = end + 1;
    } else if (byte == 0x1B && i + 1 < line.size() && line[i + 1] == ']') {
      std::size_t end = i + 2;  // OSC: up to BEL or ESC backslash
      while (end < line.size() && line[end] != '\a' &&
             !(line[end] == 0x1B && end + 1 < line.size() && line[end + 1] == '\\')) {
        ++end;
      }
      i = (end < line.size() && line[end] == '\a') ? end + 1 : end + 2;
    } else if (byte == 0x1B) {
      i += 2;
    } else {
      std::size_t length = 1;
      while (i + length < line.size() &&
             (static_cast<unsigned char>(line[i + length]) & 0xC0) == 0x80) {
        ++length;
      }
      cells.push_back({line.substr(i, length), static_cast<uint8_t>(background << 4 | foreground)});
      i += length;
    }
  }
  cells.resize(static_cast<std::size_t>(columns));
  return cells;
}

}  // namespace detail

// Whether tmux can be run here (tests skip themselves otherwise).
inline bool tmuxAvailable() {
  int status = -1;
  detail::tmux({"-V"}, &status);
  return status == 0;
}

// Runs `argv` (program and arguments, never through a shell's word
// splitting) in a fresh pane and returns the pane as it stood when the
// program ended, or at the timeout.
inline Pane runInTerminal(const std::vector<std::string>& argv, const RunOptions& options = {}) {
  namespace fs = std::filesystem;
  std::string directoryTemplate = (fs::temp_directory_path() / "kelpra-terminal-XXXXXX").string();
  if (mkdtemp(directoryTemplate.data()) == nullptr) return {};
  const fs::path directory = directoryTemplate;
  const std::string socket = (directory / "socket").string();
  const fs::path statusFile = directory / "status";

  // No status line, so the pane is the whole window.
  std::ofstream(directory / "tmux.conf") << "set -g status off\n";

  // The wrapper records the exit status in a file and then waits without
  // touching the pane, so the screen and the cursor stay as the program left them.
  std::string command;
  for (const auto& [name, value] : options.environment) {
    command += name + "=" + detail::shellQuoted(value) + " ";
  }
  command += "exec";
  for (const std::string& word : argv) command += " " + detail::shellQuoted(word);
  if (!options.standardOutput.empty())
    command += " >" + detail::shellQuoted(options.standardOutput);
  std::ofstream(directory / "run.sh")
      << "(" << command << ")\n"
      << "echo $? >" << detail::shellQuoted((directory / "status.new").string()) << "\n"
      << "mv " << detail::shellQuoted((directory / "status.new").string()) << " "
      << detail::shellQuoted(statusFile.string()) << "\n"
      << "exec sleep 3600\n";

  std::vector<std::string> start = {"-S",          socket,
                                    "-f",          (directory / "tmux.conf").string(),
                                    "new-session", "-d",
                                    "-s",          "run",
                                    "-x",          std::to_string(options.columns),
                                    "-y",          std::to_string(options.rows)};
  if (!options.workingDirectory.empty()) {
    start.insert(start.end(), {"-c", options.workingDirectory});
  }
  start.push_back("sh " + detail::shellQuoted((directory / "run.sh").string()));
  detail::tmux(start);

  Pane pane;
  pane.rows = options.rows;
  pane.columns = options.columns;
  const auto deadline = std::chrono::steady_clock::now() + options.timeout;
  while (!fs::exists(statusFile) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (fs::exists(statusFile)) {
    pane.finished = true;
    std::ifstream(statusFile) >> pane.exitStatus;
  }

  pane.captured = detail::tmux({"-S", socket, "capture-pane", "-p", "-e", "-N", "-t", "run"});
  std::stringstream lines(pane.captured);
  std::string line;
  int foreground = 7;
  int background = 0;
  while (static_cast<int>(pane.cells.size()) < pane.rows && std::getline(lines, line)) {
    pane.cells.push_back(detail::parseLine(line, pane.columns, foreground, background));
  }
  pane.cells.resize(static_cast<std::size_t>(pane.rows),
                    std::vector<PaneCell>(static_cast<std::size_t>(pane.columns)));

  std::stringstream cursor(detail::tmux({"-S", socket, "display-message", "-p", "-t", "run",
                                         "#{cursor_y} #{cursor_x} #{cursor_flag}"}));
  int visible = 0;
  cursor >> pane.cursorRow >> pane.cursorColumn >> visible;
  ++pane.cursorRow;
  ++pane.cursorColumn;
  pane.cursorVisible = visible != 0;

  detail::tmux({"-S", socket, "kill-server"});
  std::error_code ignored;
  fs::remove_all(directory, ignored);
  return pane;
}

}  // namespace terminal
