#pragma once
// Which file system a host path or an open file lies on, for the rules that
// hang on whether every change there passes through this kernel.

#include <string>
#include <string_view>

namespace dos {

struct FileSystem {
  std::string name;    // "ext4", "NFS", "a FUSE mount", or the type number
  bool local = false;  // every change there is made by this kernel: its change
                       // reports, leases and process table see all of them
  bool fuse = false;   // a FUSE mount: whether it passes locks on to the
                       // files behind it is the mount's own affair
};

// A path or descriptor whose file system cannot be asked counts as not local.
FileSystem fileSystemAt(const std::string& hostPath);
FileSystem fileSystemOfOpen(int descriptor);

}  // namespace dos
