#pragma once
// Test support: a scratch directory tree on the host, removed afterwards.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "testing/scoped_temp_dir.h"

namespace dos {

class HostTempTree {
 public:
  HostTempTree() : directory_("kelpra-test"), root_(directory_.path().string()) {}

  // Host path of `relative` inside the tree.
  std::string host(std::string_view relative = "") const {
    return relative.empty() ? root_ : root_ + "/" + std::string(relative);
  }
  // The same place as a DOS path text ("C:" and the host path).
  std::string dos(std::string_view relative = "") const { return "C:" + host(relative); }

  std::string write(std::string_view relative, std::string_view bytes = "") const {
    std::string path = host(relative);
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  std::string directory(std::string_view relative) const {
    std::string path = host(relative);
    std::filesystem::create_directories(path);
    return path;
  }
  // Owner write permission removed: the DOS read-only attribute.
  void makeReadOnly(std::string_view relative) const { ::chmod(host(relative).c_str(), 0444); }

  std::string read(std::string_view relative) const {
    std::ifstream in(host(relative), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  bool exists(std::string_view relative) const {
    struct stat status;
    return ::lstat(host(relative).c_str(), &status) == 0;
  }

 private:
  testing_support::ScopedTempDir directory_;
  std::string root_;
};

}  // namespace dos
