#pragma once
// The catalogue's single walk state.

#include <algorithm>
#include <array>
#include <cstdint>

#include "archives/archive_file.h"
#include "archives/formats.h"
#include "archives/header.h"
#include "archives/member_wildcard.h"
#include "archives/walk_end.h"
#include "archives/walk_status.h"
#include "archives/zip_directory.h"

namespace archives {

// The file's read position is the position of the current header: every
// operation leaves the file at the header's first byte.
struct MemberCursor {
  ArchiveFile file;
  ArchiveType type = ArchiveType::none;
  // The row of `type`.
  const FormatRules* rules = &rulesFor(ArchiveType::arc);
  // The wildcard as the step to the next member uses it: cut to 12, and
  // blanks and NULs at its end removed.
  MemberWildcard wildcard;

  // The current header, and the buffer that the next step reads into: a
  // header that passes its test changes places with the current one, so no
  // header is copied.
  const Header& header() const { return headers[current]; }
  Header& header() { return headers[current]; }
  Header& spare() { return headers[current ^ 1]; }
  void takeSpare() { current ^= 1; }

  // The current header's name, taken again whenever the header changes.
  void takeName() { name = rules->memberName(header()); }
  bool onMatchingMember() const { return name.length != 0 && wildcard.matches(name.name); }

  std::array<Header, 2> headers{};
  uint8_t current = 0;
  MemberNameField name;
  // How the walk ended, once a step has reported that no member follows.
  WalkEnd end;
  // ZIP: the central directory, read at most once per open, and only for a
  // member whose local header does not carry its size.
  ZipDirectory zipDirectory;
};

// Reads 128 bytes at the file's position into `header`, blanks where the
// file gave none; a short read that gave at least one byte counts as a full
// one.
inline int readHeader(ArchiveFile& file, Header& header) {
  std::size_t count = 0;
  header.gatheredLength = 0;
  const int status = file.readBytes(header.bytes.data(), header.bytes.size(), count);
  // The same as blanks before the read: the read leaves the rest untouched.
  std::fill(header.bytes.begin() + static_cast<std::ptrdiff_t>(count), header.bytes.end(), ' ');
  if (status == -1 && count > 0) return walkStatus::onMember;
  return status;
}

}  // namespace archives
