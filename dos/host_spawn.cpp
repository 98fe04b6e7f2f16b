#include "dos/host_spawn.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "dos/environment.h"

namespace dos {

namespace {

// The spawn attribute objects for starts with `options`, built once and
// released with the object.
class SpawnSetup {
 public:
  explicit SpawnSetup(const SpawnOptions& options) : options_(options) {
    actionsReady_ = posix_spawn_file_actions_init(&actions_) == 0;
    attributesReady_ = posix_spawnattr_init(&attributes_) == 0;
    prepared_ = prepare();
  }
  ~SpawnSetup() {
    if (actionsReady_) posix_spawn_file_actions_destroy(&actions_);
    if (attributesReady_) posix_spawnattr_destroy(&attributes_);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  const SpawnOptions& options() const { return options_; }
  bool prepared() const { return prepared_; }
  const posix_spawn_file_actions_t* actions() const { return &actions_; }
  const posix_spawnattr_t* attributes() const { return &attributes_; }

 private:
  bool prepare() {
    const SpawnOptions& options = options_;
    if (!actionsReady_ || !attributesReady_) return false;
    if (posix_spawn_file_actions_addopen(&actions_, STDIN_FILENO, "/dev/null", O_RDONLY, 0) != 0)
      return false;
    if (options.outputToNull &&
        posix_spawn_file_actions_addopen(&actions_, STDOUT_FILENO, "/dev/null", O_WRONLY, 0) != 0)
      return false;
    if (!options.workingDirectory.empty() &&
        posix_spawn_file_actions_addchdir_np(&actions_, options.workingDirectory.c_str()) != 0)
      return false;
    // Descriptors this process holds (archives, the file list) are not the
    // program's business.
    if (posix_spawn_file_actions_addclosefrom_np(&actions_, STDERR_FILENO + 1) != 0) return false;

    // Caught signals start at their defaults in any program; only an ignored
    // one carries over: SIGXFSZ, which this process ignores, and SIGPIPE,
    // which a parent may have left ignored.
    sigset_t ignored;
    sigemptyset(&ignored);
    sigaddset(&ignored, SIGXFSZ);
    sigaddset(&ignored, SIGPIPE);
    sigset_t none;
    sigemptyset(&none);
    if (posix_spawnattr_setsigdefault(&attributes_, &ignored) != 0) return false;
    if (posix_spawnattr_setsigmask(&attributes_, &none) != 0) return false;
    return posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK) ==
           0;
  }

  SpawnOptions options_;
  posix_spawn_file_actions_t actions_;
  posix_spawnattr_t attributes_;
  bool actionsReady_ = false;
  bool attributesReady_ = false;
  bool prepared_ = false;
};

// A run starts its programs the same way for every upload: a setup is
// prepared once for each kind of output and kept while the options stay the
// same. Nothing in it depends on the program or its arguments, and the
// limit on descriptors that preparing it consults (each descriptor it names
// is checked against it) is never changed by this process.
const SpawnSetup* preparedSetup(const SpawnOptions& options) {
  static std::optional<SpawnSetup> prepared[2];
  std::optional<SpawnSetup>& kept = prepared[options.outputToNull ? 1 : 0];
  if (kept && kept->options() == options) return &*kept;
  kept.emplace(options);
  if (kept->prepared()) return &*kept;
  kept.reset();
  return nullptr;
}

}  // namespace

int spawnAndWait(const std::string& hostProgram, const std::vector<std::string>& arguments,
                 const SpawnOptions& options) {
  if (hostProgram.empty() || arguments.empty()) return -1;
  const SpawnSetup* prepared = preparedSetup(options);
  if (prepared == nullptr) return -1;
  const SpawnSetup& setup = *prepared;

  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  // posix_spawn reports a failed exec itself (glibc), and never hands a file
  // without a known executable format to a shell.
  pid_t child = -1;
  if (posix_spawn(&child, hostProgram.c_str(), setup.actions(), setup.attributes(), argv.data(),
                  environmentBlock()) != 0)
    return -1;

  int status = 0;
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

bool isExecutableFile(const std::string& hostPath) {
  struct stat info {};
  if (stat(hostPath.c_str(), &info) != 0) return false;
  return S_ISREG(info.st_mode) && (info.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
}

}  // namespace dos
