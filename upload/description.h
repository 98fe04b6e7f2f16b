#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "guards/work_room.h"
#include "names/entry_lookup.h"
#include "types/description_lines.h"
#include "types/extraction_report.h"
#include "types/settings.h"

namespace upload {

// Has PKUNZIP extract FILE_ID.DIZ from the archive into the run's private
// room, runs PKZIP on the archive there in the configured form, and reads
// the description from the room. nullopt when the room holds no such
// regular file afterwards; an empty list is a description too. Both
// programs work in the room and are given the archive by its absolute host
// path; nothing of the current directory but the archive is ever read. A
// PKZIP path that leads into the current directory counts as no PKZIP.
// `report` says why a description is absent, roomUnwritable where PKUNZIP
// failed in a room it could not write in. The room is left empty.
std::optional<DescriptionLines> extractDescription(dos::EntryLookup& lookup,
                                                   const Settings& settings,
                                                   std::string_view archiveName,
                                                   dos::WorkRoom& room, ExtractionReport& report);

// The host file of the PKZIP that extractDescription starts: "" where the
// configured path leads to none, or into the current directory, where a
// PKZIP came with the uploads. `currentDirectory` as for dos::ProgramRun.
std::string pkzipToRun(dos::EntryLookup& lookup, const Settings& settings,
                       const std::string& currentDirectory = {});

// The same look at the description without PKZIP: nothing but the room
// changes.
std::optional<DescriptionLines> lookAtDescription(dos::EntryLookup& lookup,
                                                  std::string_view archiveName, dos::WorkRoom& room,
                                                  ExtractionReport& report);

}  // namespace upload
