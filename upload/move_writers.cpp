#include "upload/move_writers.h"

#include "dos/open_writers.h"
#include "dos/text.h"

namespace upload {

bool archiveBeingWritten(std::string_view archiveName) {
  return dos::isOpenForWritingElsewhere(dos::trimTrailingBlanks(archiveName));
}

}  // namespace upload
