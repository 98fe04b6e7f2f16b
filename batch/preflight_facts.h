#pragma once
// What the preflight tells about the places a run uses, without touching
// them; shared by the configuration lines and the upload predictions. Each
// place is judged for the board's user (guards/board_user.h), and a refusal
// names the command that mends it.

#include <string>
#include <string_view>

#include "names/entry_lookup.h"

namespace batch {

// Why a copy into the directory cannot succeed, as far as can be told
// without making one; empty when it can.
std::string copyRefusal(dos::EntryLookup& lookup, std::string_view directory);

// Why an append to the file list cannot take an entry: the DOS error the
// open (or, on a full file system, the write) would meet, 0 when the entry
// would be written, and why, in a sysop's words.
struct ListRefusal {
  int status = 0;
  std::string why;
};
ListRefusal fileListRefusal(dos::EntryLookup& lookup, std::string_view fileListPath);

// Why the board's user could not make a run's private room in the host
// directory `hostParent`; empty when it could.
std::string roomRefusal(dos::EntryLookup& lookup, const std::string& hostParent);

}  // namespace batch
