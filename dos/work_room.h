#pragma once
// The private working directory of a run, where the outside programs work,
// so that nothing an uploader puts anywhere is ever taken for what they
// leave behind.
//
// Made once per run, mode 0700 under a fresh name, in $TMPDIR when that is
// set and not empty, else in /tmp; never in or below a directory the run
// serves (the incoming, upload and failed directories). Removed with all it
// holds when the run ends.

#include <string>
#include <string_view>
#include <vector>

#include "dos/file.h"

namespace dos {

class WorkRoom {
 public:
  WorkRoom() = default;  // no room
  ~WorkRoom();
  WorkRoom(WorkRoom&& other) noexcept;
  WorkRoom& operator=(WorkRoom&& other) noexcept;
  WorkRoom(const WorkRoom&) = delete;
  WorkRoom& operator=(const WorkRoom&) = delete;

  // `servedDirectories` are DOS directory texts ("" is the current
  // directory). A room that is not open when it cannot be made; `failure`
  // then says why, in a sysop's words.
  static WorkRoom make(const std::vector<std::string>& servedDirectories, std::string& failure);

  bool isOpen() const { return descriptor_ >= 0; }
  // The room's absolute host path, the outside programs' working directory.
  const std::string& hostPath() const { return path_; }

  // The room's path for a program to work in, emptied first unless it is
  // known to be empty: its last emptying removed everything and no program
  // was given it since. What a program leaves stays until takeOut() or
  // clear(); every program given the room in the meantime works with it.
  const std::string& readyForProgram();

  // Empties the room: whatever a program left there, of any kind, goes.
  // False when something could not be removed.
  bool clear();

  // Opens the room's regular file `name` (exactly that name, else the first
  // entry equal to it ignoring letter case) for reading, never through a
  // link and never anything but a regular file, and empties the room: one
  // look at its entries serves both, and the file stays readable through
  // `file`. A DOS status.
  int takeOut(std::string_view name, File& file);

 private:
  void close();
  std::string path_;
  int descriptor_ = -1;
  bool knownEmpty_ = false;
};

}  // namespace dos
