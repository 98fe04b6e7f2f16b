#pragma once
// An attacker's process watching the directory where runs make their
// private rooms: the moment a room ("kelpra-" and six characters) appears,
// it renames it away and puts under its name a directory of its own,
// holding a FILE_ID.DIZ of its own, or a link to another directory. Each
// attempt, done or refused, then touches a file of the test's, so that a
// program can wait for it. Between fork and its end the child makes system
// calls only (and formats its paths); it is killed and reaped when the
// swapper is destroyed.

#include <fcntl.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "testing/shared_child.h"

namespace e2e {

enum class Plant { directory, link };

class RoomSwapper {
 public:
  // `user` is the attacker's user (and group) id, -1 for this process's own.
  RoomSwapper(const std::filesystem::path& parent, Plant plant,
              const std::filesystem::path& linkTarget, const std::filesystem::path& attempted,
              const std::string& text, int user)
      : parent_(parent.string()),
        linkTarget_(linkTarget.string()),
        attempted_(attempted.string()),
        text_(text),
        plant_(plant) {
    child_.start([&] {
      if (user >= 0 &&
          (setgid(static_cast<gid_t>(user)) != 0 || setuid(static_cast<uid_t>(user)) != 0))
        _exit(1);
      swap();
    });
  }
  RoomSwapper(const RoomSwapper&) = delete;
  RoomSwapper& operator=(const RoomSwapper&) = delete;

  // Waits until its watch is set; false when it never got there.
  bool waitUntilWatching() const { return child_.waitUntil(&Shared::watching); }

  // Rooms renamed away, and attempts made.
  long swaps() const { return shared_ == nullptr ? 0 : shared_->swaps.load(); }
  long attempts() const { return shared_ == nullptr ? 0 : shared_->attempts.load(); }

 private:
  struct Shared {
    std::atomic<bool> watching{false};
    std::atomic<long> swaps{0};
    std::atomic<long> attempts{0};
  };

  static bool isRoomName(const char* name) {
    return std::strlen(name) == 13 && std::strncmp(name, "kelpra-", 7) == 0;
  }

  [[noreturn]] void swap() const {
    const int watch = inotify_init1(IN_CLOEXEC);
    if (watch < 0 || inotify_add_watch(watch, parent_.c_str(), IN_CREATE) < 0) _exit(1);
    shared_->watching.store(true);
    alignas(inotify_event) char buffer[4096];
    char planted[NAME_MAX + 1] = "";  // its own creation is no room
    for (;;) {
      const ssize_t got = read(watch, buffer, sizeof buffer);
      if (got <= 0) continue;
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        if (event->len == 0 || !isRoomName(event->name) || std::strcmp(event->name, planted) == 0)
          continue;
        take(event->name);
        std::strcpy(planted, event->name);
      }
    }
  }

  void take(const char* name) const {
    char room[PATH_MAX];
    char away[PATH_MAX + 16];
    std::snprintf(room, sizeof room, "%s/%s", parent_.c_str(), name);
    std::snprintf(away, sizeof away, "%s.stolen", room);
    if (rename(room, away) == 0) {
      shared_->swaps.fetch_add(1);
      if (plant_ == Plant::link) {
        (void)!symlink(linkTarget_.c_str(), room);
      } else if (mkdir(room, 0755) == 0) {
        char description[PATH_MAX + 16];
        std::snprintf(description, sizeof description, "%s/FILE_ID.DIZ", room);
        const int file = open(description, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (file >= 0) {
          (void)!write(file, text_.data(), text_.size());
          close(file);
        }
      }
    }
    shared_->attempts.fetch_add(1);
    const int mark = open(attempted_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (mark >= 0) close(mark);
  }

  std::string parent_;
  std::string linkTarget_;
  std::string attempted_;
  std::string text_;
  Plant plant_;
  SharedChild<Shared> child_;
  Shared* const shared_ = child_.shared();
};

}  // namespace e2e
