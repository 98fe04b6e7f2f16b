#include "dos/host_spawn.h"

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "dos/environment.h"

namespace dos {

namespace {

// What a child does between its clone and its exec. Until the exec it shares
// this process's memory, as after vfork, so it makes system calls only and
// leaves a failure in `error` for the parent to read once it is let go.
struct ChildStart {
  const char* program = nullptr;
  char* const* argv = nullptr;
  char* const* environment = nullptr;
  const SpawnOptions* options = nullptr;
  int error = 0;
};

__attribute__((no_sanitize("address", "undefined"))) bool openOnto(const char* path, int flags,
                                                                   int target) {
  const int opened = ::open(path, flags | O_CLOEXEC);
  if (opened < 0) return false;
  // dup2 clears close-on-exec on the copy.
  const bool moved = ::dup2(opened, target) == target;
  ::close(opened);
  return moved;
}

// Closes every descriptor from `lowest` up; one call where the kernel has
// close_range (5.9 and later), else each below the limit.
__attribute__((no_sanitize("address", "undefined"))) bool closeFrom(int lowest) {
  if (::close_range(static_cast<unsigned>(lowest), ~0U, 0) == 0) return true;
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return false;
  for (rlim_t descriptor = static_cast<rlim_t>(lowest);
       descriptor < limit.rlim_cur && descriptor < (1 << 20); ++descriptor)
    ::close(static_cast<int>(descriptor));
  return true;
}

// The child's side. This process installs no signal handlers, so no signal
// can run code of ours on the shared memory, and an exec leaves every
// disposition as it is except caught ones; so of all the signals only those
// this process may ignore for itself are set back here: SIGXFSZ, which it
// ignores, and SIGPIPE, which its parent may have left ignored. posix_spawn
// would ask for every disposition and reset each caught one, 60-odd calls.
__attribute__((no_sanitize("address", "undefined"))) int startChild(void* argument) {
  ChildStart& start = *static_cast<ChildStart*>(argument);
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  sigset_t none;
  sigemptyset(&none);
  const SpawnOptions& options = *start.options;
  if (::sigaction(SIGXFSZ, &standard, nullptr) == 0 &&
      ::sigaction(SIGPIPE, &standard, nullptr) == 0 &&
      openOnto("/dev/null", O_RDONLY, STDIN_FILENO) &&
      (!options.outputToNull || openOnto("/dev/null", O_WRONLY, STDOUT_FILENO)) &&
      (options.workingDirectory < 0 || ::fchdir(options.workingDirectory) == 0) &&
      // Descriptors this process holds (archives, the file list) are not the
      // program's business.
      closeFrom(STDERR_FILENO + 1) && ::sigprocmask(SIG_SETMASK, &none, nullptr) == 0)
    ::execve(start.program, start.argv, start.environment);
  start.error = errno != 0 ? errno : ENOEXEC;
  ::_exit(127);
}

// Starts the child and returns its process number once it has run its
// program, or -1 when it could not (the child then reaped).
pid_t startProgram(ChildStart& start) {
  // The child runs on this frame's stack buffer while this thread waits.
  alignas(64) char stack[64 * 1024];
  sigset_t all;
  sigset_t before;
  sigfillset(&all);
  // No signal reaches the child before it has set its dispositions.
  if (::pthread_sigmask(SIG_BLOCK, &all, &before) != 0) return -1;
  const pid_t child =
      ::clone(startChild, stack + sizeof stack, CLONE_VM | CLONE_VFORK | SIGCHLD, &start);
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  if (child < 0 || start.error == 0) return child;
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return -1;
}

}  // namespace

int spawnAndWait(const std::string& hostProgram, const std::vector<std::string>& arguments,
                 const SpawnOptions& options) {
  if (hostProgram.empty() || arguments.empty()) return -1;
  std::vector<char*> argv;
  argv.reserve(arguments.size() + 1);
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  // A failed exec is reported here, and a file without a known executable
  // format is never handed to a shell.
  ChildStart start;
  start.program = hostProgram.c_str();
  start.argv = argv.data();
  start.environment = environmentBlock();
  start.options = &options;
  const pid_t child = startProgram(start);
  if (child < 0) return -1;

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
