#pragma once
// pkzip -E: files of the current directory into a zip archive.

#include <string>
#include <vector>

namespace standin {

// Adds each named file (a plain DOS name) to the archive (a host path or a
// DOS name, see archiveHostPath), replacing a member of the same name
// ignoring case; a missing archive is created. When the archive already
// holds every file with the same bytes it is left as it is, its date
// included. Otherwise it is rewritten through a temporary file beside it,
// flushed to the disk and renamed into place, keeping its permissions and
// the other members' stored bytes. Nothing is written unless every file can
// be added. A read-only archive, one that is no regular file, and one
// whose member records share bytes (see locateMembers) are left as they
// are. Returns 0 on success, otherwise 1 with a line on standard error.
int addFiles(const std::string& archiveName, const std::vector<std::string>& files);

}  // namespace standin
