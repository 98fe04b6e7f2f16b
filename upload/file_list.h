#pragma once

#include <string_view>

#include "types/archive_entry.h"
#include "types/description_lines.h"
#include "types/file_list_append.h"
#include "types/settings.h"

namespace upload {

// Appends the archive's entry to the file list; nothing for an empty
// description. Failures are silent: the list is never truncated, and a
// write that fails part way is undone, so the entry is lost whole. The
// result says what to take back should the archive not reach the upload
// directory.
FileListAppend writeFileListEntry(const Settings& settings, const ArchiveEntry& entry,
                                  const DescriptionLines& descriptionLines);

// Takes an entry back exactly: the list's length and the 0x1A bytes the
// entry was written over. Nothing is done when the list no longer ends in
// that entry (another writer added to it since).
void withdrawFileListEntry(const Settings& settings, const FileListAppend& append);

// Sets the archive's last-write date to the entry date (today's or
// `archiveDate`), keeping its time of day. Failures are silent.
void stampArchiveDate(const Settings& settings, std::string_view archiveName,
                      std::string_view archiveDate);

}  // namespace upload
