#pragma once

#include <optional>
#include <string_view>

#include "types/description_lines.h"
#include "types/settings.h"

namespace upload {

// Has PKUNZIP extract FILE_ID.DIZ from the archive, runs PKZIP on it in the
// configured form, and reads and deletes the extracted file. nullopt when no
// description file is there afterwards; an empty list is a description too.
std::optional<DescriptionLines> extractDescription(const Settings& settings,
                                                   std::string_view archiveName);

}  // namespace upload
