#include "dos/private_extraction.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "dos/environment.h"
#include "dos/exec.h"
#include "dos/path.h"
#include "dos/text.h"

namespace dos {
namespace {

namespace fs = std::filesystem;

// Removed with all it holds when the look is over.
class PrivateDirectory {
 public:
  PrivateDirectory() {
    std::error_code failed;
    std::string pattern = (fs::temp_directory_path(failed) / "kelpra-check-XXXXXX").string();
    if (!failed && ::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~PrivateDirectory() {
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  PrivateDirectory(const PrivateDirectory&) = delete;
  PrivateDirectory& operator=(const PrivateDirectory&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The program in `directory`, its output and input the null device.
int runIn(const std::string& directory, const std::string& program,
          const std::vector<std::string>& arguments) {
  posix_spawn_file_actions_t actions;
  if (posix_spawn_file_actions_init(&actions) != 0) return -1;
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
  posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t child = -1;
  const int spawned =
      posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environmentBlock());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
}

}  // namespace

PrivateExtraction extractPrivately(std::string_view dosArchiveName, std::string_view memberName) {
  PrivateExtraction result;
  const std::string pkunzip = programLocation("PKUNZIP");
  if (pkunzip.empty()) return result;
  result.pkunzipFound = true;
  PrivateDirectory directory;
  if (directory.path().empty()) return result;

  std::error_code failed;
  const fs::path archive = fs::absolute(hostPath(dosArchiveName), failed);
  if (failed) return result;
  result.exitStatus =
      runIn(directory.path(), pkunzip, {pkunzip, "-e", archive.string(), std::string(memberName)});

  for (const fs::directory_entry& entry : fs::directory_iterator(directory.path(), failed)) {
    if (!equalsIgnoringCase(entry.path().filename().string(), memberName)) continue;
    if (!entry.is_regular_file(failed)) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    result.member = std::string(std::istreambuf_iterator<char>(in), {});
    break;
  }
  return result;
}

}  // namespace dos
