#pragma once
// The statuses every catalogue operation reports, through an argument owned
// by the caller: 0 a member found, 9999 no known type / not an archive of its
// type / no further member, -1 no archive open (or, for ZOO, the first entry
// beyond the file's end), a positive DOS code when the open failed.

#include <cstdint>

namespace archives {

using WalkStatus = int16_t;

namespace walkStatus {
inline constexpr WalkStatus onMember = 0;
inline constexpr WalkStatus noMember = 9999;  // no type, no archive, no further member
inline constexpr WalkStatus notOpen = -1;     // also: ZOO first entry beyond the end
}  // namespace walkStatus

}  // namespace archives
