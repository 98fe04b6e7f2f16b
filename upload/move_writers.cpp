#include "upload/move_writers.h"

#include "dos/open_writers.h"
#include "dos/text.h"

namespace upload {

std::optional<PassOverReason> archiveBeingWritten(std::string_view archiveName) {
  if (dos::isOpenForWritingElsewhere(dos::trimTrailingBlanks(archiveName)))
    return PassOverReason::beingWritten;
  return std::nullopt;
}

}  // namespace upload
