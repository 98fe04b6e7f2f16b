#pragma once
// Whether another process holds a file open for writing: an upload that the
// BBS or an FTP server is still writing.
//
// First a read lease: the kernel grants one exactly when nobody has the file
// open for writing, and answers for every process whoever they run as. A
// lease needs the file's owner (or CAP_LEASE) and a file system that offers
// leases; where it is refused, the process table is read instead: every
// descriptor under /proc that leads to the same host file and was opened
// for writing. That table is whole only where every other process may be
// inspected (root, CAP_SYS_PTRACE, or no process of another user). Run as
// another user than the FTP server, neither answers, and that is said
// rather than the upload taken as finished. Neither answers for writers
// past this kernel either: on a file system that is not local (NFS, CIFS,
// FUSE), nobody seen writing is "unseen", never "none".

#include <cstdint>
#include <string>
#include <string_view>

namespace dos {

struct BoardUser;

class EntryLookup;

enum class OpenWriters {
  none,    // no other process writes it; also for a name that leads to no regular file
  found,   // another process holds it open for writing
  unseen,  // neither a lease nor the process table can tell
};

// `otherNames`, when given, gets how many other names (hard links) the file
// has, from the status the test takes of it anyway; 0 for no regular file.
OpenWriters openWritersElsewhere(EntryLookup& lookup, std::string_view dosName,
                                 uint32_t* otherNames = nullptr);

// How the writers of the files in a directory can be seen, for the
// preflight check.
enum class SeenThrough { leases, processTable, nothing };

struct WriterSight {
  SeenThrough through = SeenThrough::nothing;
  std::string how;  // one line: through what, or why not at all
};

// Leases answer for the directory when this process holds CAP_LEASE or owns
// every regular file there, and its file system grants a lease on one of
// them; an empty directory is judged by CAP_LEASE alone.
WriterSight writerSightIn(EntryLookup& lookup, std::string_view dosDirectory);
// The same as `user` sees it (board_user.h): where the user stands in for
// root, asked in a child that drops to the user, without root's
// capabilities and sight of other users' processes.
WriterSight writerSightFor(EntryLookup& lookup, const BoardUser& user,
                           std::string_view dosDirectory);

}  // namespace dos
