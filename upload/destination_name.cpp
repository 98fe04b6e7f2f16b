/*
 * Tells whether a name is taken in a destination directory, trying the cheaper answers first. The
 * stamp shows a missing name, the same-file check an archive that would meet itself, and only then
 * are both files opened and compared. A failed open or read ends as other bytes.
 */
#include "upload/destination_name.h"

#include <string>

#include "dos/file.h"
#include "upload/copy_path.h"

namespace upload {
namespace {

bool sameBytes(dos::File& a, dos::File& b) {
  int64_t sizeA = 0, sizeB = 0;
  // Unequal sizes settle it without reading; two empty files are equal, as the loop below never
  // runs.
  if (dos::fileSize(a, sizeA) != 0 || dos::fileSize(b, sizeB) != 0 || sizeA != sizeB) return false;
  constexpr std::size_t chunk = 1 << 20;
  std::string bytesA(chunk, '\0'), bytesB(chunk, '\0');
  for (int64_t left = sizeA; left > 0;) {
    std::size_t gotA = 0, gotB = 0;
    // A zero-byte read while `left` is above 0, as when a file shrank meanwhile, must end the
    // loop, or it would never finish.
    if (dos::readFile(a, bytesA.data(), chunk, gotA) != 0 ||
        dos::readFile(b, bytesB.data(), chunk, gotB) != 0 || gotA != gotB || gotA == 0 ||
        bytesA.compare(0, gotA, bytesB, 0, gotB) != 0)
      return false;
    left -= static_cast<int64_t>(gotA);
  }
  return true;
}

}  // namespace

DestinationName nameInDestination(dos::EntryLookup& lookup, std::string_view destinationDir,
                                  std::string_view archiveName) {
  const std::string destination = completedDirectory(destinationDir) + std::string(archiveName);
  dos::FileStamp there;
  const int status = dos::getFileStampOf(lookup, destination, there);
  if (status == dos::codes::fileNotFound || status == dos::codes::pathNotFound)
    return DestinationName::free;
  // The archive itself, where the destination is the current directory: its
  // copy fails as a copy onto itself, as it always has.
  if (dos::sameFile(lookup, archiveName, destination)) return DestinationName::free;
  dos::File published, upload;
  if (status != 0 || dos::openForReading(lookup, destination, published) != 0 ||
      dos::openForReading(lookup, archiveName, upload) != 0)
    return DestinationName::otherBytes;
  return sameBytes(published, upload) ? DestinationName::sameBytes : DestinationName::otherBytes;
}

}  // namespace upload
