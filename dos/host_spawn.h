#pragma once
// Starting one host program and waiting for it: the process machinery behind
// exec.h, kept apart from how programs are found.

#include <string>
#include <vector>

namespace dos {

struct SpawnOptions {
  bool outputToNull = false;  // standard output to the null device
  // An open directory the child starts in (fchdir), whatever its path has
  // come to name since; -1 is ours.
  int workingDirectory = -1;
  bool operator==(const SpawnOptions&) const = default;
};

// Runs the executable at `hostProgram` with `arguments` (argv[0] first).
// The child gets the null device as standard input; standard output and
// error are this process's own unless `options` sends the output to the
// null device. No other open descriptor is passed on; SIGXFSZ and SIGPIPE
// (which this process or its parent may ignore) and the signal mask start at
// their defaults. Returns the exit status, 128 + the
// signal number for a program ended by a signal, or -1 when it could not be
// started.
int spawnAndWait(const std::string& hostProgram, const std::vector<std::string>& arguments,
                 const SpawnOptions& options);

// True for a regular file (after symlinks) with an execute bit set.
bool isExecutableFile(const std::string& hostPath);

}  // namespace dos
