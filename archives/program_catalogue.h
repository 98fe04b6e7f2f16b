#pragma once
// The program's one catalogue, on the host files, and the two whole walks the
// batch loop calls on it (each opens and closes its archive).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "archives/catalogue.h"

namespace archives {

Catalogue& programCatalogue();

// Catalogue::countMembers and Catalogue::listMembers on programCatalogue().
void countMembers(std::string_view archiveName, int16_t& count, WalkStatus& status);
void listMembers(std::string_view archiveName, std::vector<std::string>& names, int16_t& count,
                 WalkStatus& status);
// How the last countMembers walk ended (Catalogue::lastWalkEnd).
const WalkEnd& lastWalkEnd();

}  // namespace archives
