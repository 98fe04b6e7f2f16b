// kelpra-list ARCHIVE [SPEC]: the names the catalogue walk yields for SPEC
// (default "*.*"), one per line in archive order, exactly as the walk gives
// them. Exit 0 when the archive opened on a member, 1 when it did not (with
// the walk status on standard error), 2 on wrong usage.
//
// The walk runs on openArchive and nextMember, not on countMembers, so an
// archive is listed whole whatever its number of members.

#include <cstdio>
#include <string>
#include <string_view>

#include "archives/formats.h"
#include "archives/walk.h"
#include "dos/file.h"
#include "dos/text.h"

namespace {

constexpr int exitListed = 0;
constexpr int exitNotListed = 1;
constexpr int exitUsage = 2;
constexpr std::size_t flushSize = 64 * 1024;

std::string_view codeMeaning(int code) {
  switch (code) {
    case dos::codes::fileNotFound:
      return "file not found";
    case dos::codes::pathNotFound:
      return "path not found";
    case dos::codes::tooManyOpenFiles:
      return "too many open files";
    case dos::codes::accessDenied:
      return "access denied";
    case dos::codes::sharingViolation:
      return "sharing violation";
    default:
      return "system error";
  }
}

std::string describe(archives::WalkStatus status, std::string_view archive,
                     const archives::Catalogue& catalogue) {
  using namespace archives;
  if (status == walkStatus::noMember) {
    if (typeFromName(dos::upperCase(archive)) == ArchiveType::none && !catalogue.isOpen()) {
      return "no known archive type";
    }
    return "not an archive of its type, or no member matches SPEC";
  }
  if (status == walkStatus::notOpen) return "first directory entry lies beyond the end of the file";
  return std::string(codeMeaning(status));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fputs("usage: kelpra-list ARCHIVE [SPEC]\n", stderr);
    return exitUsage;
  }
  const std::string_view archive = argv[1];
  const std::string_view spec = argc == 3 ? argv[2] : "*.*";

  archives::Catalogue& catalogue = archives::programCatalogue();
  archives::WalkStatus status = 0;
  catalogue.openArchive(archive, spec, status);
  if (status != archives::walkStatus::onMember) {
    std::fprintf(stderr, "kelpra-list: %s: walk status %d (%s)\n", argv[1], status,
                 describe(status, archive, catalogue).c_str());
    catalogue.closeArchive();
    return exitNotListed;
  }

  std::string out;
  out.reserve(flushSize + 64);
  while (status == archives::walkStatus::onMember) {
    out += catalogue.memberName().name;
    out += '\n';
    if (out.size() >= flushSize) {
      std::fwrite(out.data(), 1, out.size(), stdout);
      out.clear();
    }
    catalogue.nextMember(status);
  }
  catalogue.closeArchive();
  std::fwrite(out.data(), 1, out.size(), stdout);
  return std::fflush(stdout) == 0 ? exitListed : exitNotListed;
}
