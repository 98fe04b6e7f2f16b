#pragma once
// A file written under a temporary name in its destination directory and
// given its real name only once it is whole, so that a name there always
// holds a whole file and is never overwritten.
//
// The temporary name begins with ".kelpra-", which no DOS name can, so no
// directory search or scan ever sees it. The file holds a lock (flock) from
// before it has that name until it is published, so that the sweep of
// another run leaves it alone; a file whose run was killed holds none and is
// swept by the next run. On a file system that cannot make a file without a
// name (NFS, most FUSE mounts) the lock is taken just after the create.

#include <string>
#include <string_view>

#include "dos/file.h"

namespace dos {

class StagedFile {
 public:
  explicit StagedFile(EntryLookup& lookup) : lookup_(lookup) {}
  ~StagedFile();  // removes the temporary file unless it was published
  StagedFile(const StagedFile&) = delete;
  StagedFile& operator=(const StagedFile&) = delete;

  // Creates the temporary file in the directory that holds `dosName`, the
  // name it is to take; `file` is opened on it for reading and writing.
  int create(std::string_view dosName, File& file);
  // Gives the file its name (a closed `file` is fine) and flushes the
  // directory, so that the name survives a power cut; never replaces an
  // entry of that name, of any kind (codes::fileExists), and then the
  // temporary file is removed.
  int publish();
  // Removes the temporary file.
  void discard();

 private:
  EntryLookup& lookup_;
  std::string temporary_;
  std::string final_;
  int lock_ = -1;
};

// Removes the temporary files that runs killed while writing left in the
// directory; those of a run still writing stay.
void sweepStagedFiles(EntryLookup& lookup, std::string_view dosDirectory);

}  // namespace dos
