#pragma once

#include <optional>
#include <string_view>

#include "types/description_lines.h"
#include "types/extraction_report.h"
#include "types/settings.h"

namespace upload {

// Has PKUNZIP extract FILE_ID.DIZ from the archive, runs PKZIP on it in the
// configured form, and reads and deletes the extracted file. nullopt when no
// description file is there afterwards; an empty list is a description too.
// A FILE_ID.DIZ already in the current directory is deleted first; when
// anything of that name (in any letter case) stays, neither program runs and
// the description is absent. A PKZIP path that leads into the current
// directory counts as no PKZIP. `report` says why a description is absent.
std::optional<DescriptionLines> extractDescription(const Settings& settings,
                                                   std::string_view archiveName,
                                                   ExtractionReport& report);

}  // namespace upload
