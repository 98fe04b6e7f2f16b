#pragma once
// Whether another process holds a file open for writing: an upload that the
// BBS or an FTP server is still writing.
//
// First a read lease: the kernel grants one exactly when nobody has the file
// open for writing, and answers for every process whoever they run as. A
// lease needs the file's owner (or CAP_LEASE) and a file system that offers
// leases; where it is refused, the process table is read instead: every
// descriptor under /proc that leads to the same host file and was opened
// for writing. That sees the processes this one may inspect (its own user's,
// or all of them for root); a writer beyond both is caught later, when the
// copy finds the file changed.

#include <string_view>

namespace dos {

// False for a name that leads to no regular file.
bool isOpenForWritingElsewhere(std::string_view dosName);

// The process-table half alone: a descriptor of another process, opened for
// writing, on the file `dosName` leads to.
bool hasWriterInProcessTable(std::string_view dosName);

}  // namespace dos
