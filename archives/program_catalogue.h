#pragma once
// The program's one catalogue, on the host files: the batch loop's count and
// listing walks and kelpra-list all go through it.

#include "archives/catalogue.h"

namespace archives {

Catalogue& programCatalogue();

}  // namespace archives
