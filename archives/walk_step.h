#pragma once
// The step from one member header to the next matching member: the walk's
// inner loop, written once here and made into one function per format by
// that format's own file, so that its arithmetic, test and name are inlined
// into the loop.

#include "archives/member_cursor.h"
#include "archives/walk_end.h"

namespace archives {

// A format whose next position may need more than the current header (ZIP:
// sizes kept in the central directory) corrects the header's own figure.
using FarPosition = uint32_t (*)(MemberCursor& cursor, uint32_t position, uint32_t next);

// How the walk ended, worked out once where it stopped, so the loop pays
// nothing for it. At `next`, where the read into the spare header gave
// `readStatus` and the header failed its test:
WalkEnd walkEndAt(MemberCursor& cursor, uint32_t next, int readStatus);
// At the current header, whose next position is not beyond its `position`:
WalkEnd walkEndBefore(const MemberCursor& cursor, uint32_t position);

template <uint32_t (*nextPosition)(const Header&, uint32_t), bool (*isMemberHeader)(const Header&),
          MemberNameField (*memberName)(const Header&), FarPosition farPosition = nullptr,
          CompleteHeader completeHeader = nullptr>
WalkStatus stepToMatchingMember(MemberCursor& cursor) {
  for (;;) {
    const uint32_t position = cursor.file.currentPosition();
    uint32_t next = nextPosition(cursor.header(), position);
    if constexpr (farPosition != nullptr) next = farPosition(cursor, position, next);
    // A damaged size that wraps the 32-bit sum, or a ZOO chain that points
    // back, would repeat headers without end.
    if (next <= position) {
      cursor.end = walkEndBefore(cursor, position);
      return walkStatus::noMember;
    }
    cursor.file.seekTo(next);
    Header& candidate = cursor.spare();
    // A failed or empty read leaves blanks: no test passes.
    const int readStatus = readHeader(cursor.file, candidate);
    if (!isMemberHeader(candidate)) {
      cursor.end = walkEndAt(cursor, next, readStatus);
      cursor.file.seekTo(position);
      return walkStatus::noMember;
    }
    if constexpr (completeHeader != nullptr) completeHeader(cursor.file, candidate, next);
    cursor.takeSpare();
    cursor.name = memberName(cursor.header());
    cursor.file.seekTo(next);
    if (cursor.onMatchingMember()) return walkStatus::onMember;
  }
}

}  // namespace archives
