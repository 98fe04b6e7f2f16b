#pragma once
// The private working directory of a run, where the outside programs work,
// so that nothing an uploader puts anywhere is ever taken for what they
// leave behind.
//
// Made once per run, mode 0700 under a fresh name, in $TMPDIR when that is
// set and not empty, else in /tmp; never in or below a directory the run
// serves (the incoming, upload and failed directories), never in a parent
// where another user could swap it (room_parent.h). Locked while the run
// lives, reached through its descriptor only, and removed with all it holds
// when the run ends; a killed run's room goes with the next run's making.

#include <optional>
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

  // Whether making a room removes first the rooms killed runs left in its
  // parent (a run), or leaves them (a check, which changes nothing).
  enum class KilledRooms { kept, removed };

  // `servedDirectories` are DOS directory texts ("" is the current
  // directory). A room that is not open when it cannot be made; `failure`
  // then says why, in a sysop's words. `boardUser` is the user whose runs
  // the room stands for (root's check stands in for the board's user); by
  // default this process's own.
  static WorkRoom make(EntryLookup& lookup, const std::vector<std::string>& servedDirectories,
                       std::string& failure, KilledRooms killedRooms = KilledRooms::kept,
                       std::optional<unsigned> boardUser = std::nullopt);

  bool isOpen() const { return descriptor_ >= 0; }
  // The room's absolute host path as it was made, for the record and tests:
  // a rename in its parent leaves the room where it is and the path to
  // whatever is put there.
  const std::string& hostPath() const { return path_; }

  // The room's descriptor for a program to start in (fchdir), emptied first
  // unless it is known to be empty: its last emptying removed everything and
  // no program was given it since. What a program leaves stays until
  // takeOut() or clear(); every program given the room in the meantime
  // works with it.
  int readyForProgram();

  // Why a program could not write in the room: "the private room under
  // PARENT is full" (no room for 64 KiB, far more than a description), or
  // "... cannot be written (why)"; "" when it can. Asked after a failed
  // program, to tell a host problem from an upload's own.
  std::string writeProblem();

  // Empties the room: whatever a program left there, of any kind, goes.
  // False when something could not be removed.
  bool clear();

  // Opens the room's regular file `name` (the entry it means by the one
  // name rule, entry_lookup.h) for reading, never through a link and never
  // anything but a regular file, and empties the room: one look at its
  // entries serves both, and the file stays readable through `file`. A DOS
  // status.
  int takeOut(std::string_view name, File& file);

 private:
  void close();
  void swap(WorkRoom& other) noexcept;
  std::string path_;
  std::string parent_;  // the parent's host path, as it was resolved
  std::string name_;    // the room's name in its parent
  int parentDescriptor_ = -1;
  int descriptor_ = -1;  // holds the run's lock on the room
  bool knownEmpty_ = false;
};

}  // namespace dos
