#include "names/file_system.h"

#include <sys/vfs.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace dos {
namespace {

struct KnownType {
  std::uint32_t magic;
  const char* name;
  bool local;
};

// Local file systems, where every change is made by this kernel, and the
// network and user-space ones that are met most, by name.
constexpr KnownType knownTypes[] = {
    {0xEF53u, "ext4", true},  // ext2 and ext3 too
    {0x01021994u, "tmpfs", true}, {0x858458F6u, "ramfs", true},
    {0x58465342u, "xfs", true},   {0x9123683Eu, "btrfs", true},
    {0xF2F52010u, "f2fs", true},  {0x794C7630u, "overlay", true},
    {0x2FC12FC1u, "zfs", true},   {0xCA451A4Eu, "bcachefs", true},
    {0x3153464Au, "jfs", true},   {0x52654973u, "reiserfs", true},
    {0x9FA0u, "proc", true},  // the kernel's own, and offers no leases
    {0x6969u, "NFS", false},      {0xFF534D42u, "CIFS", false},
    {0xFE534D42u, "SMB", false},  {0x65735546u, "a FUSE mount", false},
    {0x01021997u, "9p", false},   {0x00C36400u, "Ceph", false},
    {0x5346414Fu, "AFS", false},
};

constexpr std::uint32_t fuseMagic = 0x65735546u;

FileSystem fromFacts(int status, const struct statfs& facts) {
  if (status != 0)
    return {"a file system that cannot be asked (" + std::string(std::strerror(errno)) + ")"};
  const auto magic = static_cast<std::uint32_t>(facts.f_type);
  for (const KnownType& type : knownTypes)
    if (type.magic == magic) return {type.name, type.local, magic == fuseMagic};
  char number[32];
  std::snprintf(number, sizeof number, "0x%08X", magic);
  return {std::string("a file system of type ") + number};
}

}  // namespace

FileSystem fileSystemAt(const std::string& hostPath) {
  struct statfs facts;
  const int status = ::statfs(hostPath.empty() ? "." : hostPath.c_str(), &facts);
  return fromFacts(status, facts);
}

FileSystem fileSystemOfOpen(int descriptor) {
  struct statfs facts;
  const int status = ::fstatfs(descriptor, &facts);
  return fromFacts(status, facts);
}

}  // namespace dos
