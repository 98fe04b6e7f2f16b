#pragma once
// How a member walk ended, told beside the walk's status: every end reports
// 9999, but a walk that stopped short of the archive's end (a cut file,
// damaged bytes, the count's ceiling) may not have reached a member that
// the archive holds, and whoever reads the count should be able to say so.

#include <cstdint>
#include <string>

namespace archives {

struct WalkEnd {
  enum class Kind : uint8_t {
    notWalked,  // no count walk yet, or its archive did not open on a member
    complete,   // the format's own end: see each format's isArchiveEnd
    damaged,    // neither a member header nor the archive's end where one should lie
    ceiling,    // the count stopped at maximumCount members, whatever follows
  };
  // What lies at `offset` when the walk ended damaged.
  enum class Damage : uint8_t {
    none,
    noHeader,       // bytes that are no member header and no end
    pastEndOfFile,  // nothing: the file ends at or before `offset`
    leadsBack,      // the member header at `offset` gives a next position not beyond itself
    readFailed,     // the read there failed
  };

  Kind kind = Kind::notWalked;
  Damage damage = Damage::none;
  // The 0-based offset where the walk stopped: where it looked for the next
  // header (complete, damaged), the header that leads back (leadsBack), the
  // last header counted (ceiling).
  uint32_t offset = 0;

  static WalkEnd completeAt(uint32_t offset) { return {Kind::complete, Damage::none, offset}; }
  static WalkEnd damagedAt(uint32_t offset, Damage damage) {
    return {Kind::damaged, damage, offset};
  }
  static WalkEnd ceilingAt(uint32_t offset) { return {Kind::ceiling, Damage::none, offset}; }

  bool operator==(const WalkEnd&) const = default;
};

// For a record or a message about the archive: "the walk of its member
// headers stopped at byte N: ..." when the walk stopped short, else empty.
std::string walkEndText(const WalkEnd& end);

}  // namespace archives
