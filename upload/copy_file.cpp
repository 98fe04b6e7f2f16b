#include "upload/copy_file.h"

#include "dos/file.h"
#include "guards/file_copy.h"
#include "guards/staged_file.h"
#include "upload/copy_buffer.h"
#include "upload/copy_path.h"

namespace upload {
namespace {

// The source is still the file it was when the copy began: the same host
// file under its name, of the same size and last-write time. An upload that
// a writer extended or replaced meanwhile does not match its copy.
bool sourceUnchanged(dos::EntryLookup& lookup, dos::File& input, std::string_view source,
                     const dos::FileStamp& before) {
  dos::FileStamp open, named;
  if (dos::getFileStamp(input, open) != 0 || dos::getFileStampOf(lookup, source, named) != 0)
    return false;
  return open == before && named == before;
}

}  // namespace

bool copyFile(dos::EntryLookup& lookup, std::string_view source, std::string_view destination,
              int16_t bufferSize) {
  if (bufferSize <= smallestUnusableBuffer) return false;
  if (!isCopyPath(source) || !isCopyPath(destination)) return false;

  dos::File input;
  dos::OpenedFile opened;
  if (dos::openForReading(lookup, source, input, opened) != 0) return false;
  // As the open found them, before the data is read, which may touch the
  // last access.
  const dos::HostTimes times{opened.lastAccess, opened.stamp.lastWrite};
  const dos::FileStamp& before = opened.stamp;
  // A create would truncate the source itself: the destination directory
  // may be the current one under any of its names.
  if (dos::sameFile(lookup, input, destination)) return false;

  // Declared in this order, a failure's way out closes the partial copy and
  // then removes it.
  dos::StagedFile staged(lookup);
  dos::File output;
  if (staged.create(destination, output) != 0) return false;
  if (dos::copyFileData(input, output) != 0) return false;

  // Without its time the copy is not trusted, so the source is kept. The
  // copy reaches the disk, file and directory entry, before the caller may
  // delete the source: a power cut leaves the archive in both places at
  // worst, never in neither.
  if (dos::setHostTimes(output, times) != 0 || dos::flushFile(output) != 0 ||
      dos::closeFile(output) != 0 || !sourceUnchanged(lookup, input, source, before))
    return false;
  dos::closeFile(input);
  return staged.publish() == 0;
}

}  // namespace upload
