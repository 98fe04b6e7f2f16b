#include "upload/move_writers.h"

#include <chrono>

#include "dos/file.h"
#include "guards/open_writers.h"

namespace upload {
namespace {

// How long an upload must lie untouched before a writer that cannot be seen
// is taken to have finished: a transfer in progress writes far more often.
constexpr std::chrono::nanoseconds quietTime = std::chrono::minutes(5);

bool lastWriteRecent(dos::EntryLookup& lookup, std::string_view archiveName) {
  dos::FileStamp stamp;
  // A time that cannot be read proves nothing finished.
  if (dos::getFileStampOf(lookup, archiveName, stamp) != 0) return true;
  // File times count from the same epoch as the system clock.
  const std::chrono::nanoseconds lastWrite = std::chrono::seconds(stamp.lastWrite.seconds) +
                                             std::chrono::nanoseconds(stamp.lastWrite.nanoseconds);
  const std::chrono::nanoseconds now = std::chrono::system_clock::now().time_since_epoch();
  return now - lastWrite < quietTime;
}

}  // namespace

std::optional<PassOverReason> archiveBeingWritten(dos::EntryLookup& lookup,
                                                  std::string_view archiveName) {
  uint32_t otherNames = 0;
  const dos::OpenWriters writers = dos::openWritersElsewhere(lookup, archiveName, &otherNames);
  if (otherNames > 0) return PassOverReason::otherNames;
  switch (writers) {
    case dos::OpenWriters::none:
      break;
    case dos::OpenWriters::found:
      return PassOverReason::beingWritten;
    case dos::OpenWriters::unseen:
      if (lastWriteRecent(lookup, archiveName)) return PassOverReason::writersUnseen;
      break;
  }
  return std::nullopt;
}

}  // namespace upload
