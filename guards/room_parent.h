#pragma once
// The directory the private rooms of runs are made in ($TMPDIR, else /tmp):
// whether it keeps a room the run's own, and the rooms killed runs left.
//
// A room is a directory named "kelpra-" and six letters or digits. While a
// run lives it holds an exclusive lock (flock) on its room, so a room whose
// lock is free belongs to no live run.

#include <string>
#include <string_view>

namespace dos {

// Why the open directory `parent` cannot keep a room of `user`, the user the
// board runs as: another user may rename the room away and put a directory
// or a link under its name (others may write it and it has no sticky bit, or
// it is owned by a user other than root and `user`). "" when it keeps one.
std::string roomParentUnsafety(int parent, unsigned user);

inline constexpr std::string_view roomPrefix = "kelpra-";

// `roomPrefix` and six ASCII letters or digits.
bool isRoomName(std::string_view name);

// Removes every room of this process's user under `parent` whose lock is
// free, with all it holds; never through a link, never a room another live
// run holds, never a directory of another user.
void removeKilledRooms(int parent);

}  // namespace dos
