#pragma once
// One run at a time in a directory: an exclusive lock held on the directory
// itself, so no lock file ever lies among the uploads. The lock goes with the
// process, however it ends (a kill -9 included), and no outside program the
// run starts inherits it.

namespace dos {

class DirectoryLock {
 public:
  enum class Outcome {
    held,         // this process holds the lock now
    heldByOther,  // another process holds it: the run must not start
    unavailable,  // the directory could not be locked at all (no right to
                  // open it, a file system without locks)
  };

  // Tries the current directory once, without waiting.
  static DirectoryLock onCurrentDirectory();

  ~DirectoryLock();
  DirectoryLock(DirectoryLock&& other) noexcept;
  DirectoryLock& operator=(DirectoryLock&& other) noexcept;
  DirectoryLock(const DirectoryLock&) = delete;
  DirectoryLock& operator=(const DirectoryLock&) = delete;

  Outcome outcome() const { return outcome_; }

 private:
  DirectoryLock(int descriptor, Outcome outcome) : descriptor_(descriptor), outcome_(outcome) {}
  int descriptor_ = -1;
  Outcome outcome_ = Outcome::unavailable;
};

}  // namespace dos
