// The two operations the batch loop calls, each a whole walk that opens and
// closes its archive.

#include "archives/catalogue.h"
#include "archives/walk.h"
#include "dos/text.h"

namespace archives {

void Catalogue::countMembers(std::string_view archiveName, int16_t& count, WalkStatus& status) {
  openArchive(archiveName, "*.*", status);
  if (status != walkStatus::onMember) {
    status = walkStatus::notOpen;
    count = 0;
    return;
  }
  WalkStatus step = walkStatus::onMember;
  count = 0;
  do {
    ++count;
    if (count == maximumCount) break;
    nextMember(step);
  } while (step == walkStatus::onMember);
  closeArchive();
}

void Catalogue::listMembers(std::string_view archiveName, std::vector<std::string>& names,
                            int16_t& count, WalkStatus& status) {
  openArchive(archiveName, "*.*", status);
  if (status != walkStatus::onMember) {
    status = walkStatus::notOpen;
    count = 0;
    return;
  }
  // Exactly `count` names, whatever the archive holds now: members gained
  // since the count are left out, and once the walk ends (members lost) the
  // cursor keeps yielding the last name.
  const auto wanted = static_cast<std::size_t>(count > 0 ? count : 0);
  if (names.size() < wanted) names.resize(wanted);
  WalkStatus step = walkStatus::onMember;
  for (std::size_t i = 0; i < wanted; ++i) {
    names[i] = dos::padRight(memberName().name, memberNameWidth);
    if (i + 1 < wanted) nextMember(step);
  }
  closeArchive();
}

Catalogue& programCatalogue() {
  static DosFiles files;
  static Catalogue catalogue(files);
  return catalogue;
}

void countMembers(std::string_view archiveName, int16_t& count, WalkStatus& status) {
  programCatalogue().countMembers(archiveName, count, status);
}

void listMembers(std::string_view archiveName, std::vector<std::string>& names, int16_t& count,
                 WalkStatus& status) {
  programCatalogue().listMembers(archiveName, names, count, status);
}

}  // namespace archives
