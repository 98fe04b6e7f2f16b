/*
 * Gathers what a preflight needs to know about a path by asking the host, without creating or
 * changing anything. Write permission is judged for the board's user, not for the process that
 * asks.
 */
#include "guards/path_facts.h"

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "dos/path.h"
#include "guards/board_user.h"

namespace dos {
namespace {

PathKind kindOf(const struct stat& info) {
  if (S_ISREG(info.st_mode)) return PathKind::file;
  if (S_ISDIR(info.st_mode)) return PathKind::directory;
  return PathKind::other;
}

}  // namespace

PathFacts pathFacts(EntryLookup& lookup, std::string_view dosPath) {
  PathFacts facts;
  const std::string host = hostPath(lookup, dosPath.empty() ? std::string_view(".") : dosPath);
  std::error_code ignored;
  facts.hostPath = std::filesystem::absolute(host, ignored).lexically_normal().string();
  struct stat info {};
  // Nothing there, or a failed look, leaves the kind at missing, with the mapped host path already
  // filled in for the caller to show.
  if (host.empty() || ::stat(host.c_str(), &info) != 0) return facts;
  facts.kind = kindOf(info);
  if (facts.kind == PathKind::file) {
    // The host layer's read-only attribute, which holds for root as well.
    facts.readOnly = (info.st_mode & S_IWUSR) == 0;
    facts.writable = !facts.readOnly && userMayWrite(boardUser(), host);
  } else if (facts.kind == PathKind::directory) {
    facts.writable = userMayWrite(boardUser(), host);
  }
  return facts;
}

bool fileSystemFull(const std::string& hostPath) {
  struct statvfs facts {};
  // Some file systems, such as procfs, report zero blocks in total; without this test they would
  // count as full.
  if (::statvfs(hostPath.c_str(), &facts) != 0 || facts.f_blocks == 0) return false;
  return (boardUser().uid == 0 ? facts.f_bfree : facts.f_bavail) == 0;
}

}  // namespace dos
