#include "upload/copy_file.h"

#include "dos/file.h"
#include "upload/copy_buffer.h"
#include "upload/copy_path.h"

namespace upload {
namespace {

enum class Transfer { complete, diskFull, failed };

Transfer transfer(dos::File& source, dos::File& destination, std::span<char> buffer) {
  for (;;) {
    std::size_t got = 0;
    if (dos::readFile(source, buffer.data(), buffer.size(), got) != 0) return Transfer::failed;
    if (got == 0) return Transfer::complete;
    std::size_t written = 0;
    const int status = dos::writeFile(destination, buffer.data(), got, written);
    if (status == dos::codes::diskFull || (status == 0 && written < got)) return Transfer::diskFull;
    if (status != 0) return Transfer::failed;
  }
}

}  // namespace

bool copyFile(std::string_view source, std::string_view destination, std::span<char> buffer) {
  if (buffer.size() <= static_cast<std::size_t>(smallestUnusableBuffer)) return false;
  if (!isCopyPath(source) || !isCopyPath(destination)) return false;

  dos::File input;
  if (dos::openForReading(source, input) != 0) return false;
  // Taken before the data is read, which may touch the last access.
  dos::HostTimes times;
  if (dos::getHostTimes(input, times) != 0) return false;
  // A create would truncate the source itself: the destination directory
  // may be the current one under any of its names.
  if (dos::sameFile(source, destination)) return false;

  dos::File output;
  if (dos::createFile(destination, output) != 0) return false;
  switch (transfer(input, output, buffer)) {
    case Transfer::complete:
      break;
    case Transfer::diskFull:
      dos::closeFile(output);
      dos::deleteFile(destination);
      return false;
    case Transfer::failed:
      return false;  // both closed on the way out; the partial copy stays
  }
  // Without its time or a clean close the copy is not trusted, so the
  // source is kept.
  const bool timed = dos::setHostTimes(output, times) == 0;
  const bool closed = dos::closeFile(output) == 0;
  dos::closeFile(input);
  return timed && closed;
}

}  // namespace upload
