/*
 * Words a walk's end for a message: kind decides whether there is anything to tell, then damage
 * picks the reason for a damaged end.
 */
#include "archives/walk_end.h"

#include "archives/catalogue.h"

namespace archives {

std::string walkEndText(const WalkEnd& end) {
  // The ceiling is spelled out as a literal, so a changed maximumCount stops the build here.
  static_assert(maximumCount == 32767, "the ceiling's text below");
  const std::string stopped = "the walk of its member headers stopped at ";
  const std::string at = stopped + "byte " + std::to_string(end.offset) + ": ";
  switch (end.kind) {
    case WalkEnd::Kind::notWalked:
    case WalkEnd::Kind::complete:
      return "";
    case WalkEnd::Kind::ceiling:
      return stopped + "the 32,767-member ceiling";
    case WalkEnd::Kind::damaged:
      break;
  }
  switch (end.damage) {
    case WalkEnd::Damage::pastEndOfFile:
      return at + "the file ends before it (cut short)";
    case WalkEnd::Damage::leadsBack:
      return at + "damaged data (a member header that leads back to itself or before)";
    case WalkEnd::Damage::readFailed:
      return at + "the file could not be read there";
    // A damaged end with no reason set shares the general wording below, so it never comes out
    // empty.
    case WalkEnd::Damage::noHeader:
    case WalkEnd::Damage::none:
      break;
  }
  return at + "damaged data (no member header there)";
}

}  // namespace archives
