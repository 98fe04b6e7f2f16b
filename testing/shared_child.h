#pragma once
// A test's hostile process: a child forked with a `Shared` state in memory
// it shares with the test, killed and reaped when this is destroyed.
// Between fork and its end the child should make system calls only.

#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <new>
#include <thread>

namespace e2e {

template <typename Shared>
class SharedChild {
 public:
  SharedChild() {
    void* memory =
        mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (memory != MAP_FAILED) shared_ = new (memory) Shared{};
  }
  ~SharedChild() {
    if (child_ > 0) {
      kill(child_, SIGKILL);
      while (waitpid(child_, nullptr, 0) < 0 && errno == EINTR) {
      }
    }
    if (shared_ != nullptr) munmap(shared_, sizeof(Shared));
  }
  SharedChild(const SharedChild&) = delete;
  SharedChild& operator=(const SharedChild&) = delete;

  // Forks a child that runs `body` and ends; nothing without the shared state.
  template <typename Body>
  void start(Body&& body) {
    if (shared_ == nullptr) return;
    child_ = fork();
    if (child_ == 0) {
      body();
      _exit(0);
    }
  }

  // Waits until the child sets the flag; false when it ended or never did.
  bool waitUntil(std::atomic<bool> Shared::*flag) const {
    if (child_ <= 0) return false;
    for (int tries = 0; tries < 5000; ++tries) {
      if ((shared_->*flag).load()) return true;
      if (waitpid(child_, nullptr, WNOHANG) != 0) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }

  Shared* shared() const { return shared_; }

 private:
  Shared* shared_ = nullptr;
  pid_t child_ = -1;
};

}  // namespace e2e
