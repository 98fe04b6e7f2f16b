#pragma once
// The catalogue: reads the member headers of ARC, PAK, LZH, ZIP, ZOO and ARJ
// archives (headers only, never member data) through one MemberCursor, so
// one archive is open at a time. Every operation reports a WalkStatus
// (walk_status.h) through an argument owned by the caller.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "archives/archive_file.h"
#include "archives/formats.h"
#include "archives/member_cursor.h"
#include "archives/walk_end.h"
#include "archives/walk_status.h"

namespace archives {

// Counts stop here, the walk ending as if the archive ended, so a 16-bit
// count never turns negative. The walk's end tells that it stopped here.
inline constexpr int16_t maximumCount = 32767;

inline constexpr std::size_t memberWildcardWidth = 12;

class Catalogue {
 public:
  explicit Catalogue(FileOpener& files) : files_(files) {}

  // Opens the archive and places the cursor on the first member whose name
  // matches `wildcard`. A previous archive still open is replaced.
  void openArchive(std::string_view name, std::string_view wildcard, WalkStatus& status);
  void closeArchive();
  // To the next member whose name matches the cursor's wildcard. Does nothing
  // when status is not 0 on entry (but reports -1 with no archive open).
  void nextMember(WalkStatus& status);
  // The current header's name and stored length; reads nothing.
  MemberNameField memberName() const { return cursor_.name; }

  // Counts the members with a non-empty name. A failed opening gives status
  // -1 and count 0.
  void countMembers(std::string_view archiveName, int16_t& count, WalkStatus& status);
  // How the last countMembers walk ended, kept until the next count: only
  // a complete walk has seen every member.
  const WalkEnd& lastWalkEnd() const { return lastWalkEnd_; }
  // Fills names[0 .. count-1] with 12-character blank-padded name fields;
  // the caller sizes `names` to `count` (the result of countMembers) first.
  void listMembers(std::string_view archiveName, std::vector<std::string>& names, int16_t& count,
                   WalkStatus& status);

  bool isOpen() const { return cursor_.file.isOpen(); }
  ArchiveType type() const { return cursor_.type; }
  // The 1-based position of the current header.
  uint32_t position() const { return cursor_.file.currentPosition(); }
  // How the walk in hand ended, once nextMember has reported no further
  // member; notWalked before that.
  const WalkEnd& walkEnd() const { return cursor_.end; }

 private:
  FileOpener& files_;
  MemberCursor cursor_;
  WalkEnd lastWalkEnd_;
};

}  // namespace archives
