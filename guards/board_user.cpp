/*
 * Works out which user the board's files belong to and answers questions with that user's rights.
 * boardUser() picks the identity; when root runs in a directory owned by someone else, askAsUser()
 * puts the question in a forked child that takes on that identity and sends the answer back
 * through a pipe. Otherwise the question runs directly in this process.
 */
#include "guards/board_user.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace dos {
namespace {

std::string userName(uid_t uid) {
  const struct passwd* entry = ::getpwuid(uid);
  return entry != nullptr ? entry->pw_name : std::to_string(uid);
}

std::string groupName(gid_t gid) {
  const struct group* entry = ::getgrgid(gid);
  return entry != nullptr ? entry->gr_name : std::to_string(gid);
}

std::vector<unsigned> groupsOf(const std::string& name, gid_t gid) {
  int count = 16;
  std::vector<gid_t> groups(static_cast<std::size_t>(count));
  // When the list is too small, getgrouplist fails and stores the needed size in count, so the
  // next try fits.
  while (::getgrouplist(name.c_str(), gid, groups.data(), &count) < 0)
    groups.resize(static_cast<std::size_t>(count));
  groups.resize(static_cast<std::size_t>(count));
  return std::vector<unsigned>(groups.begin(), groups.end());
}

int accessMode(const std::string& hostPath) {
  struct stat info {};
  // Creating entries in a directory takes search permission as well as write.
  if (::stat(hostPath.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return W_OK | X_OK;
  return W_OK;
}

}  // namespace

BoardUser boardUser() {
  BoardUser user;
  struct stat incoming {};
  const bool root = ::geteuid() == 0;
  // Root stays itself if the directory cannot be examined or belongs to root.
  if (!root || ::stat(".", &incoming) != 0 || incoming.st_uid == 0) {
    user.uid = ::geteuid();
    user.gid = ::getegid();
  } else {
    user.uid = incoming.st_uid;
    const struct passwd* entry = ::getpwuid(incoming.st_uid);
    user.gid = entry != nullptr ? entry->pw_gid : incoming.st_gid;
    user.standsInForRoot = true;
  }
  user.name = userName(user.uid);
  user.group = groupName(user.gid);
  if (user.standsInForRoot) {
    user.groups = ::getpwuid(user.uid) != nullptr ? groupsOf(user.name, user.gid)
                                                  : std::vector<unsigned>{user.gid};
  }
  return user;
}

bool userMayWrite(const BoardUser& user, const std::string& hostPath) {
  const int mode = accessMode(hostPath);
  // A failed pipe, fork or identity change gives "", which counts as no.
  return askAsUser(user, [&] { return ::access(hostPath.c_str(), mode) == 0 ? "yes" : ""; }) ==
         "yes";
}

std::string askAsUser(const BoardUser& user, const std::function<std::string()>& ask) {
  if (!user.standsInForRoot) return ask();
  const std::vector<gid_t> groups(user.groups.begin(), user.groups.end());
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) != 0) return "";
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(ends[0]);
    ::close(ends[1]);
    return "";
  }
  if (child == 0) {
    ::close(ends[0]);
    // The order matters: once setuid has given up root, the groups could no longer be changed.
    // Called by root, setuid also sets the real user ID, the one access() checks.
    if (::setgroups(groups.size(), groups.data()) != 0 || ::setgid(user.gid) != 0 ||
        ::setuid(user.uid) != 0)
      ::_exit(1);
    // Never back into the parent's code: the child ends here, whatever `ask` does.
    std::string answer;
    try {
      answer = ask();
    } catch (...) {
      ::_exit(1);
    }
    // A pipe may take only part of a long answer at a time.
    for (std::size_t done = 0; done < answer.size();) {
      const ssize_t wrote = ::write(ends[1], answer.data() + done, answer.size() - done);
      if (wrote <= 0) ::_exit(1);
      done += static_cast<std::size_t>(wrote);
    }
    ::_exit(0);
  }
  ::close(ends[1]);
  std::string answer;
  char buffer[512];
  // Read to the end before waiting: a child blocked on a full pipe would never exit.
  for (ssize_t got; (got = ::read(ends[0], buffer, sizeof buffer)) != 0;) {
    if (got < 0) {
      if (errno == EINTR) continue;
      break;
    }
    answer.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(ends[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // A child that failed midway may have sent part of an answer, which is dropped.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? answer : "";
}

std::string ownerOf(const std::string& hostPath) {
  struct stat info {};
  if (::stat(hostPath.c_str(), &info) != 0) return "";
  return userName(info.st_uid);
}

}  // namespace dos
