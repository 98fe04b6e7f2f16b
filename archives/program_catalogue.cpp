/*
 * Builds the catalogue on first call, after the files it refers to.
 */
#include "archives/program_catalogue.h"

namespace archives {

Catalogue& programCatalogue() {
  static DosFiles files;
  static Catalogue catalogue(files);
  return catalogue;
}

}  // namespace archives
