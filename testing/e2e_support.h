#pragma once
// Support for the end-to-end tests: scratch trees, real archives made by
// Info-ZIP zip, and the built programs run as real processes.

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "dos/environment.h"
#include "testing/scoped_temp_dir.h"

namespace e2e {

namespace fs = std::filesystem;

inline std::string binary(const std::string& name) { return KELPRA_BINARY_DIR "/bin/" + name; }
inline std::string testData(const std::string& name) {
  return KELPRA_SOURCE_DIR "/tests/testdata/" + name;
}

inline void put(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

inline std::string contentOf(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Sets both host times `seconds` from now (negative: in the past); false
// when the host refused.
inline bool setTimeFromNow(const fs::path& path, long seconds) {
  const timespec times[2] = {{time(nullptr) + seconds, 0}, {time(nullptr) + seconds, 0}};
  return utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

// A run's record, a line each, without the date and time before each line.
inline std::vector<std::string> recordLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);)
    lines.push_back(line.size() > 20 ? line.substr(20) : line);
  return lines;
}

// Sets a file's last-write time to a UTC date and time.
inline void setTime(const fs::path& path, int year, int month, int day, int hour = 12,
                    int minute = 0) {
  std::tm tm{};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  const timespec times[2] = {{timegm(&tm), 0}, {timegm(&tm), 0}};
  utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

inline std::tm localTimeOf(const fs::path& path) {
  struct stat info {};
  stat(path.c_str(), &info);
  std::tm tm{};
  localtime_r(&info.st_mtime, &tm);
  return tm;
}

struct Result {
  int status = -1;
  std::string output;  // standard output
};

// The argument and environment vectors of a child: this process's
// environment with `environment` added to (and overriding) it.
class ChildArguments {
 public:
  ChildArguments(const std::vector<std::string>& argv,
                 const std::map<std::string, std::string>& environment)
      : args_(argv) {
    std::map<std::string, std::string> variables;
    for (char** entry = dos::environmentBlock(); *entry != nullptr; ++entry) {
      const std::string text(*entry);
      const auto equals = text.find('=');
      if (equals != std::string::npos) variables[text.substr(0, equals)] = text.substr(equals + 1);
    }
    for (const auto& [name, value] : environment) variables[name] = value;
    for (const auto& [name, value] : variables) envText_.push_back(name + "=" + value);
    for (std::string& text : envText_) envp_.push_back(text.data());
    envp_.push_back(nullptr);
    for (std::string& arg : args_) argp_.push_back(arg.data());
    argp_.push_back(nullptr);
  }
  ChildArguments(const ChildArguments&) = delete;
  ChildArguments& operator=(const ChildArguments&) = delete;
  char** environment() { return envp_.data(); }
  char** arguments() { return argp_.data(); }

 private:
  std::vector<std::string> args_;
  std::vector<std::string> envText_;
  std::vector<char*> envp_;
  std::vector<char*> argp_;
};

// Runs `argv` in `directory` with `environment` added to (and overriding)
// this process's environment; standard input is the null device.
inline Result run(const std::vector<std::string>& argv, const fs::path& directory,
                  const std::map<std::string, std::string>& environment = {}) {
  ChildArguments vectors(argv, environment);
  char** envp = vectors.environment();
  char** argp = vectors.arguments();

  const fs::path outputFile = directory / ".e2e-output";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
  // Detached from any terminal, as under cron.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  pid_t child = -1;
  Result result;
  if (posix_spawn(&child, argp[0], &actions, &attributes, argp, envp) == 0) {
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
    }
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  result.output = contentOf(outputFile);
  fs::remove(outputFile);
  return result;
}

// A scratch directory, removed afterwards.
class Scratch {
 public:
  const fs::path& root() const { return root_; }
  fs::path operator/(const std::string& relative) const { return root_ / relative; }

 private:
  testing_support::ScopedTempDir directory_{"kelpra-e2e"};
  const fs::path root_ = directory_.path();
};

// Makes `archive` with Info-ZIP zip from members given as name and content.
inline void makeZip(const fs::path& archive,
                    const std::vector<std::pair<std::string, std::string>>& members) {
  Scratch work;
  std::vector<std::string> argv = {"/usr/bin/zip", "-q", "-X", archive.string()};
  for (const auto& [name, content] : members) {
    put(work / name, content);
    argv.push_back(name);
  }
  run(argv, work.root());
}

// Builds `source` (C) into a shared object in `directory`, for LD_PRELOAD
// into a run; an empty path where no C compiler is there to build it.
inline fs::path buildPreloadShim(const fs::path& directory, const std::string& name,
                                 const std::string& source) {
  const fs::path code = directory / (name + ".c");
  const fs::path shim = directory / (name + ".so");
  put(code, source);
  const Result built = run(
      {"/usr/bin/cc", "-shared", "-fPIC", "-o", shim.string(), code.string(), "-ldl"}, directory);
  return built.status == 0 && fs::exists(shim) ? shim : fs::path();
}

// A BBS tree: incoming/ (the current directory of a run), files/, failed/,
// bin/ with the stand-in PKZIP, kelpra.cfg and the file list FILES.BBS.
class Bbs {
 public:
  Bbs() {
    for (const char* directory : {"incoming", "files", "failed", "bin"})
      fs::create_directories(scratch_ / directory);
    fs::copy_file(binary("pkzip"), scratch_ / "bin" / "pkzip");
    configure("1", "O");
    put(scratch_ / "FILES.BBS", "OLD.ZIP         100  01-01-90  Was here first.\r\n\x1a");
  }

  // Columns: size 14, date 24, mark 32, description 34.
  void configure(const std::string& pkzipForm, const std::string& dateChoice) {
    put(scratch_ / "kelpra.cfg",
        "End-to-end BBS\r\n\r\n..\\FILES.BBS\r\n..\\FILES\r\n..\\FAILED\r\n..\\BIN\r\n" +
            pkzipForm + "\r\nlabels\r\n14\r\n24\r\n32\r\n34\r\n" + dateChoice + "\r\n");
  }

  const fs::path& root() const { return scratch_.root(); }
  fs::path operator/(const std::string& relative) const { return scratch_ / relative; }
  fs::path upload(const std::string& name) const { return scratch_ / "incoming" / name; }

  // The environment of a run: the stand-ins on PATH, UTC dates, and a
  // TMPDIR of the board's own, outside its tree, so that a killed run's
  // private room is cleared with the board.
  std::map<std::string, std::string> environment() const {
    return {{"PATH", std::string(KELPRA_BINARY_DIR "/bin:") + (scratch_ / "marks").string() +
                         ":/usr/bin:/bin"},
            {"TZ", "UTC"},
            {"TMPDIR", temporary_.root().string()}};
  }

 private:
  Scratch scratch_;
  Scratch temporary_;
};

}  // namespace e2e

#include <cerrno>

namespace e2e {

struct CapturedResult {
  int status = -1;
  std::string output;  // standard output
  std::string error;   // standard error, read from a pipe
};

// As run(), with standard error a pipe this process reads to its end.
inline CapturedResult runCapturingError(
    const std::vector<std::string>& argv, const fs::path& directory,
    const std::map<std::string, std::string>& environment = {}) {
  ChildArguments vectors(argv, environment);
  char** envp = vectors.environment();
  char** argp = vectors.arguments();

  CapturedResult result;
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return result;
  // Outside `directory`, so a run that must change nothing there is seen to.
  std::string outputName = (fs::temp_directory_path() / "kelpra-e2e-output-XXXXXX").string();
  const int outputDescriptor = mkstemp(outputName.data());
  if (outputDescriptor >= 0) close(outputDescriptor);
  const fs::path outputFile = outputName;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  posix_spawn_file_actions_adddup2(&actions, ends[1], 2);
  posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  pid_t child = -1;
  const int spawned = posix_spawn(&child, argp[0], &actions, &attributes, argp, envp);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  close(ends[1]);
  char buffer[4096];
  ssize_t got = 0;
  while (spawned == 0 && (got = read(ends[0], buffer, sizeof buffer)) != 0) {
    if (got > 0)
      result.error.append(buffer, static_cast<std::size_t>(got));
    else if (errno != EINTR)
      break;
  }
  close(ends[0]);
  if (spawned == 0) {
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
    }
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  result.output = contentOf(outputFile);
  fs::remove(outputFile);
  return result;
}

// Every file and directory under `root`: relative name, then for a file its
// bytes and last-write time, so two snapshots differ when anything changed.
inline std::map<std::string, std::string> treeSnapshot(const fs::path& root) {
  std::map<std::string, std::string> snapshot;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string name = fs::relative(entry.path(), root).string();
    struct stat info {};
    lstat(entry.path().c_str(), &info);
    std::string facts = std::to_string(info.st_mode) + " " + std::to_string(info.st_mtim.tv_sec) +
                        "." + std::to_string(info.st_mtim.tv_nsec);
    if (entry.is_regular_file()) facts += " " + contentOf(entry.path());
    snapshot[name] = facts;
  }
  return snapshot;
}

// The names in a host directory.
inline std::set<std::string> namesIn(const fs::path& directory) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory))
    names.insert(entry.path().filename().string());
  return names;
}

// A file-list entry laid out in the columns the test configuration names:
// size 14, date 24, mark 32, description 34.
inline std::string entry(const std::string& name, long size, const std::string& date,
                         const std::vector<std::string>& lines) {
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    char start[64];
    if (i == 0)
      std::snprintf(start, sizeof start, "%-13s%8ld  %-8s  ", name.c_str(), size, date.c_str());
    else
      std::snprintf(start, sizeof start, "%31s| ", "");
    std::string line = start + lines[i];
    line.erase(line.find_last_not_of(' ') + 1);
    text += line + "\r\n";
  }
  return text;
}

}  // namespace e2e
