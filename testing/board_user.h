#pragma once
// A board run by a user of its own, as the README sets one up: tests run as
// root and drop to nobody, who has no rights over root's files or
// processes.

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace e2e {

inline constexpr uid_t boardUser = 65534;

// Why the board's user cannot run programs on `board` here; empty when it can.
inline std::string boardUserUnavailable(const std::filesystem::path& board) {
  if (geteuid() != 0) return "needs root to run kelpra as another user";
  if (access("/usr/bin/setpriv", X_OK) != 0) return "setpriv (util-linux) is not installed";
  for (const std::filesystem::path& start :
       {board.parent_path(), std::filesystem::path(KELPRA_BINARY_DIR "/bin")}) {
    for (std::filesystem::path at = start; at != at.root_path(); at = at.parent_path()) {
      struct stat status {};
      if (stat(at.c_str(), &status) != 0 || (status.st_mode & S_IXOTH) == 0)
        return at.string() + " cannot be passed by other users";
    }
  }
  return "";
}

// `argv` run as the board's user, in its own group alone.
inline std::vector<std::string> asBoardUser(std::vector<std::string> argv) {
  const std::vector<std::string> drop = {"/usr/bin/setpriv", "--reuid=" + std::to_string(boardUser),
                                         "--regid=" + std::to_string(boardUser), "--clear-groups"};
  argv.insert(argv.begin(), drop.begin(), drop.end());
  return argv;
}

}  // namespace e2e
