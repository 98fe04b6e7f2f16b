#include "archives/program_catalogue.h"

namespace archives {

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

const WalkEnd& lastWalkEnd() { return programCatalogue().lastWalkEnd(); }

}  // namespace archives
