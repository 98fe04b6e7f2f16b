#pragma once

#include <chrono>
#include <string_view>

#include "names/entry_lookup.h"
#include "types/archive_entry.h"
#include "types/description_lines.h"
#include "types/file_list_append.h"
#include "types/settings.h"

namespace upload {

// How long an append or a withdrawal waits for another run (of another
// board sharing the list) to let go of the file list.
inline constexpr std::chrono::milliseconds fileListLockWait{10000};

// Appends the archive's entry to the file list; nothing for an empty
// description, nor when the list already ends in exactly this entry (a run
// ended after its entry and before its move). The list is locked (waiting
// at most `lockWait`) from finding its end until the entry is on the disk,
// so that runs sharing it never mix their entries, and flushed (with its
// directory, when the append created it) before this returns. It is never
// truncated: a write or flush that fails is undone, so the entry is lost
// whole. The result says what became of the entry, and what to take back
// should the archive not reach the upload directory.
FileListAppend writeFileListEntry(dos::EntryLookup& lookup, const Settings& settings,
                                  const ArchiveEntry& entry,
                                  const DescriptionLines& descriptionLines,
                                  std::chrono::milliseconds lockWait = fileListLockWait);

// True when the list already ends in exactly this entry, so that an append
// would write nothing; a look that changes nothing.
bool fileListEndsWithEntry(dos::EntryLookup& lookup, const Settings& settings,
                           const ArchiveEntry& entry, const DescriptionLines& descriptionLines);

// Takes an entry back exactly, under the list's lock: the list's length and
// the 0x1A bytes the entry was written over, then flushes the list. Nothing
// is done when the list no longer ends in that entry (another writer added
// to it since), nor when the lock is not had within the wait.
void withdrawFileListEntry(dos::EntryLookup& lookup, const Settings& settings,
                           const FileListAppend& append,
                           std::chrono::milliseconds lockWait = fileListLockWait);

// Sets the archive's last-write date to the entry date (today's or
// `archiveDate`), keeping its time of day. Failures are silent.
void stampArchiveDate(dos::EntryLookup& lookup, const Settings& settings,
                      std::string_view archiveName, std::string_view archiveDate);

}  // namespace upload
