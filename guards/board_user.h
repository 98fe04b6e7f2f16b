#pragma once
// The user a run of the board is, for a preflight that must judge places as
// that run would find them. A check run by another user judges for that
// user itself; one run by root, who may write where others cannot, judges
// for the owner of the incoming (current) directory: the user the board's
// cron line or service runs as.

#include <functional>
#include <string>
#include <vector>

namespace dos {

struct BoardUser {
  unsigned uid = 0;
  unsigned gid = 0;              // the primary group
  std::vector<unsigned> groups;  // every group the user belongs to
  std::string name;              // the user's name, else its number
  std::string group;             // the primary group's name, else its number
  bool standsInForRoot = false;  // root checks, and judges for this user
};

// Asked of the host now.
BoardUser boardUser();

// True when `user` may write the host file, or make and remove entries in
// the host directory, as the kernel would let that user (owner, group and
// mode bits, ACLs, and search permission on the way). Where the user stands
// in for root, a child process that drops to the user asks the kernel.
bool userMayWrite(const BoardUser& user, const std::string& hostPath);

// What `ask` answers when this process is the board's user: where the user
// stands in for root, `ask` runs in a child process that drops to the user
// (its groups, group and user), which loses root's capabilities as a run of
// the user's own never has them; otherwise here. "" when the child could
// not drop or answer.
std::string askAsUser(const BoardUser& user, const std::function<std::string()>& ask);

// The name of the user who owns the host path, its number when it has no
// name; "" when nothing is there.
std::string ownerOf(const std::string& hostPath);

}  // namespace dos
