#pragma once
// A hostile uploader's process racing a run for the description's name: it
// keeps putting a FILE_ID.DIZ of its own into a directory, each time written
// under a name of its own first and renamed over FILE_ID.DIZ, so the name
// never shows half-written. Between fork and its end the child makes only
// system calls; it is killed and reaped when the racer is destroyed.

#include <fcntl.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <string>
#include <thread>

#include "testing/shared_child.h"

namespace e2e {

enum class RacerPace {
  always,    // renames again and again, as fast as it can
  onChange,  // renames the moment anything is created in, moved into or
             // deleted from the directory (inotify)
};

inline void PrintTo(RacerPace pace, std::ostream* out) {
  *out << (pace == RacerPace::always ? "always" : "on each change");
}

class DescriptionRacer {
 public:
  DescriptionRacer(const std::filesystem::path& directory, const std::string& text, RacerPace pace)
      : directory_(directory.string()),
        target_((directory / "FILE_ID.DIZ").string()),
        ownName_(".racer-" + std::to_string(static_cast<int>(pace))),
        own_((directory / ownName_).string()),
        text_(text) {
    child_.start([&] {
      if (pace == RacerPace::always)
        raceAlways();
      else
        raceOnChange();
    });
  }
  DescriptionRacer(const DescriptionRacer&) = delete;
  DescriptionRacer& operator=(const DescriptionRacer&) = delete;

  // Waits until the racer is in the race (its first rename done, or its
  // watch set); false when it never got there.
  bool waitUntilRacing() const { return child_.waitUntil(&Shared::racing); }

  // How many times it put its text over the name.
  long renames() const { return shared_ == nullptr ? 0 : shared_->renames.load(); }

 private:
  struct Shared {
    std::atomic<bool> racing{false};
    std::atomic<long> renames{0};
  };

  void writeOwn() const {
    const int file = open(own_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (file < 0) return;
    (void)!write(file, text_.data(), text_.size());
    close(file);
  }

  void renameOwn() const {
    if (rename(own_.c_str(), target_.c_str()) == 0) shared_->renames.fetch_add(1);
  }

  [[noreturn]] void raceAlways() const {
    for (;;) {
      writeOwn();
      renameOwn();
      shared_->racing.store(true);
    }
  }

  // Its own file is written before each wait, so that a change is answered
  // by one rename alone. Its own creations and renames are not changes.
  [[noreturn]] void raceOnChange() const {
    const int watch = inotify_init1(IN_CLOEXEC);
    if (watch < 0 || inotify_add_watch(watch, directory_.c_str(),
                                       IN_CREATE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE) < 0)
      _exit(1);
    writeOwn();
    shared_->racing.store(true);
    alignas(inotify_event) char buffer[4096];
    std::uint32_t ownMove = 0;
    for (;;) {
      const ssize_t got = read(watch, buffer, sizeof buffer);
      if (got <= 0) continue;
      bool changed = false;
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        const bool own = event->len > 0 && std::strcmp(event->name, ownName_.c_str()) == 0;
        if (own && (event->mask & IN_MOVED_FROM)) ownMove = event->cookie;
        if (own || ((event->mask & IN_MOVED_TO) && event->cookie == ownMove)) continue;
        changed = true;
      }
      if (!changed) continue;
      renameOwn();
      writeOwn();
    }
  }

  std::string directory_;
  std::string target_;
  std::string ownName_;
  std::string own_;
  std::string text_;
  SharedChild<Shared> child_;
  Shared* const shared_ = child_.shared();
};

}  // namespace e2e
