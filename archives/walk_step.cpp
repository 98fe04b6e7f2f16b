#include "archives/walk_step.h"

namespace archives {
namespace {

// Whether the file ends exactly at the 0-based `offset`: a read that gave
// nothing there says only that it ends at or before it.
bool fileEndsAt(ArchiveFile& file, uint32_t offset) {
  int64_t size = 0;
  return file.size(size) == 0 && size == offset;
}

}  // namespace

WalkEnd walkEndAt(MemberCursor& cursor, uint32_t next, int readStatus) {
  const uint32_t offset = next - 1;
  if (readStatus > 0) return WalkEnd::damagedAt(offset, WalkEnd::Damage::readFailed);
  if (readStatus != 0) {
    if (cursor.rules->endOfFileEndsArchive && fileEndsAt(cursor.file, offset)) {
      return WalkEnd::completeAt(offset);
    }
    return WalkEnd::damagedAt(offset, WalkEnd::Damage::pastEndOfFile);
  }
  if (cursor.rules->isArchiveEnd(cursor.spare())) return WalkEnd::completeAt(offset);
  return WalkEnd::damagedAt(offset, WalkEnd::Damage::noHeader);
}

WalkEnd walkEndBefore(const MemberCursor& cursor, uint32_t position) {
  const uint32_t offset = position - 1;
  // A ZOO archive's first entry is not tested when it is opened: it may be
  // the entry that ends the chain, whose next is 0.
  if (cursor.rules->isArchiveEnd(cursor.header())) return WalkEnd::completeAt(offset);
  return WalkEnd::damagedAt(offset, WalkEnd::Damage::leadsBack);
}

}  // namespace archives
