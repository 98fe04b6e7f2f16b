#pragma once
// ARCHIVES, the archive catalogue: reads the member headers of ARC, PAK, LZH,
// ZIP, ZOO and ARJ archives (headers only, never member data) to count the
// members and list their names.
//
// The catalogue holds the one MemberCursor of the system, so one archive is
// open at a time. Every operation reports a WalkStatus through an argument
// owned by the caller: 0 a member found, 9999 no known type / not an archive
// of its type / no further member, -1 no archive open (or, for ZOO, the first
// entry beyond the file's end), a positive DOS code when the open failed.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace archives {

using WalkStatus = int16_t;

// Counts the members with a non-empty name. A failed opening gives status -1
// and count 0.
void countMembers(std::string_view archiveName, int16_t& count, WalkStatus& status);

// Fills names[0 .. count-1] with 12-character blank-padded name fields; the
// caller sizes `names` to `count` (the result of countMembers) first.
void listMembers(std::string_view archiveName, std::vector<std::string>& names, int16_t& count,
                 WalkStatus& status);

}  // namespace archives
