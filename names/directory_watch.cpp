#include "names/directory_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstddef>

#include "names/file_system.h"

namespace dos {

DirectoryWatches::~DirectoryWatches() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

void DirectoryWatches::release() {
  if (descriptor_ < 0) return;
  // Out of the board before the fork, so that the child, which outlives the
  // run, keeps no directory of it busy: the board's file system can be
  // unmounted the moment the run returns.
  (void)!::chdir("/");
  if (::fork() == 0) {
    // Only the watches: whoever waits for the run's pipes to close must not
    // wait for this child.
    if (descriptor_ > 0) ::close_range(0, static_cast<unsigned>(descriptor_) - 1, 0);
    ::close_range(static_cast<unsigned>(descriptor_) + 1, UINT_MAX, 0);
    ::close(descriptor_);
    ::_exit(0);
  }
  // With the child's copy open, or with no child, this is the last of it.
  ::close(descriptor_);
  descriptor_ = -1;
  unavailable_ = true;
}

int DirectoryWatches::watch(const std::string& hostDirectory) {
  if (!allowed_ || !fileSystemAt(hostDirectory).local) return -1;
  if (descriptor_ < 0 && !unavailable_) {
    descriptor_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    unavailable_ = descriptor_ < 0;
  }
  if (descriptor_ < 0) return -1;
  const int watch = ::inotify_add_watch(
      descriptor_, hostDirectory.empty() ? "." : hostDirectory.c_str(),
      IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MOVE_SELF | IN_ONLYDIR);
  return watch < 0 ? -1 : watch;
}

void DirectoryWatches::take(
    const std::function<void(int watch, WatchReport report, std::string_view name)>& apply) {
  if (descriptor_ < 0) return;
  // One page: a larger frame is probed page by page on every call, and a
  // burst of reports that does not fit takes one more read.
  alignas(inotify_event) char buffer[4096];
  for (bool drained = false; !drained;) {
    const ssize_t got = ::read(descriptor_, buffer, sizeof buffer);
    if (got <= 0) {
      if (got < 0 && errno == EINTR) continue;
      return;
    }
    // The kernel fills the buffer until the queue is empty or the next
    // report does not fit: with room left for the largest report, the queue
    // was empty, and a read right after would find nothing more.
    drained = sizeof buffer - static_cast<std::size_t>(got) >= sizeof(inotify_event) + NAME_MAX + 1;
    for (ssize_t at = 0; at < got;) {
      const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
      at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      // The name is padded with NUL bytes to the event's length.
      const std::string_view name = event->len > 0 ? std::string_view(event->name) : "";
      if (event->mask & IN_Q_OVERFLOW) {
        apply(-1, WatchReport::overflow, "");
      } else if (event->mask & (IN_IGNORED | IN_MOVE_SELF)) {
        // Gone, or no longer at the path it was read by.
        apply(event->wd, WatchReport::lost, "");
      } else if (event->mask & (IN_CREATE | IN_MOVED_TO)) {
        apply(event->wd, WatchReport::created, name);
      } else if (event->mask & (IN_DELETE | IN_MOVED_FROM)) {
        apply(event->wd, WatchReport::removed, name);
      }
    }
  }
}

}  // namespace dos
