#pragma once

#include <string_view>

#include "types/archive_entry.h"
#include "types/description_lines.h"
#include "types/settings.h"

namespace upload {

// Appends the archive's entry to the file list; nothing for an empty
// description. Failures are silent.
void writeFileListEntry(const Settings& settings, const ArchiveEntry& entry,
                        const DescriptionLines& descriptionLines);

// Sets the archive's last-write date to the entry date (today's or
// `archiveDate`), keeping its time of day. Failures are silent.
void stampArchiveDate(const Settings& settings, std::string_view archiveName,
                      std::string_view archiveDate);

}  // namespace upload
