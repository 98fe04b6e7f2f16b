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

  // Empties the room: whatever a program left there, of any kind, goes.
  void clear();

  // Opens the room's regular file `name` (exactly that name, else the first
  // entry equal to it ignoring letter case) for reading, never through a
  // link and never anything but a regular file. A DOS status.
  int openForReading(std::string_view name, File& file);

 private:
  void close();
  std::string path_;
  int descriptor_ = -1;
};

}  // namespace dos
