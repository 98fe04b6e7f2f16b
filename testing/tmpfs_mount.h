#pragma once
// A small tmpfs of a test's own, mounted at a directory and unmounted with
// the object (tests run as root; elsewhere the mount is refused and the
// test says why it skips).

#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

namespace e2e {

class TmpfsMount {
 public:
  // `options` as mount(8) takes them for tmpfs, e.g. "size=1m,mode=0755".
  TmpfsMount(const std::filesystem::path& at, const std::string& options) : at_(at) {
    std::filesystem::create_directories(at);
    if (::mount("tmpfs", at.c_str(), "tmpfs", 0, options.c_str()) == 0)
      mounted_ = true;
    else
      refusal_ = std::string("tmpfs could not be mounted here: ") + std::strerror(errno);
  }
  ~TmpfsMount() {
    if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
  }
  TmpfsMount(const TmpfsMount&) = delete;
  TmpfsMount& operator=(const TmpfsMount&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& refusal() const { return refusal_; }

  // Unmounted at once, as an event script does after a run: 0, or the
  // errno of the refusal (EBUSY while a process holds anything of it).
  int unmount() {
    if (!mounted_) return EINVAL;
    if (::umount2(at_.c_str(), 0) != 0) return errno;
    mounted_ = false;
    return 0;
  }

 private:
  std::filesystem::path at_;
  bool mounted_ = false;
  std::string refusal_;
};

}  // namespace e2e
