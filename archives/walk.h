#pragma once
// The catalogue: one MemberCursor, opening an archive and walking its member
// headers. Every operation reports through a WalkStatus owned by the caller
// (the values are in member_cursor.h).

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "archives/archive_file.h"
#include "archives/catalogue.h"
#include "archives/formats.h"
#include "archives/header.h"
#include "archives/member_cursor.h"

namespace archives {

// Counts stop here, the walk ending as if the archive ended, so a 16-bit
// count never turns negative.
inline constexpr int16_t maximumCount = 32767;

inline constexpr std::size_t specWidth = 12;

class Catalogue {
 public:
  explicit Catalogue(FileOpener& files) : files_(files) {}

  // Opens the archive and places the cursor on the first member whose name
  // matches `spec`. A previous archive still open is replaced.
  void openArchive(std::string_view name, std::string_view spec, WalkStatus& status);
  void closeArchive();
  // To the next member whose name matches the cursor's spec. Does nothing
  // when status is not 0 on entry (but reports -1 with no archive open).
  void nextMember(WalkStatus& status);
  // The current header's name and stored length; reads nothing.
  MemberNameField memberName() const { return cursor_.name; }

  void countMembers(std::string_view archiveName, int16_t& count, WalkStatus& status);
  void listMembers(std::string_view archiveName, std::vector<std::string>& names, int16_t& count,
                   WalkStatus& status);

  bool isOpen() const { return cursor_.file.isOpen(); }
  ArchiveType type() const { return cursor_.type; }
  // The 1-based position of the current header.
  uint32_t position() const { return cursor_.file.currentPosition(); }

 private:
  FileOpener& files_;
  MemberCursor cursor_;
};

// The program's one catalogue, on the host files.
Catalogue& programCatalogue();

}  // namespace archives
