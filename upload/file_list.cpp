#include "upload/file_list.h"

#include <algorithm>
#include <string>
#include <vector>

#include "dos/clock.h"
#include "dos/file.h"
#include "dos/text.h"
#include "upload/entry_date.h"
#include "upload/entry_lines.h"

namespace upload {
namespace {

constexpr char endOfData = '\x1a';

std::string entryDate(const Settings& settings, std::string_view archiveDate) {
  if (settings.useTodaysDate) return dateText(dos::today());
  return std::string(archiveDate);
}

// Where the trailing run of 0x1A bytes begins (the file size when there is
// none); reads the tail backwards, only as far as the run goes.
int64_t appendPosition(dos::File& file) {
  int64_t position = 0;
  if (dos::fileSize(file, position) != 0) return 0;
  char buffer[4096];
  while (position > 0) {
    const int64_t chunk = std::min<int64_t>(position, sizeof buffer);
    const int64_t start = position - chunk;
    std::size_t got = 0;
    if (dos::seekFile(file, start) != 0 ||
        dos::readFile(file, buffer, static_cast<std::size_t>(chunk), got) != 0 ||
        got != static_cast<std::size_t>(chunk))
      return position;
    for (int64_t i = chunk; i > 0; --i)
      if (buffer[i - 1] != endOfData) return start + i;
    position = start;
  }
  return 0;
}

// Opens the file list at the append position; false when it cannot be had.
bool openForAppending(std::string_view fileListPath, dos::File& file) {
  const int status = dos::openForWriting(fileListPath, file);
  if (status == dos::codes::fileNotFound) return dos::createFile(fileListPath, file) == 0;
  if (status != 0) return false;
  return dos::seekFile(file, appendPosition(file)) == 0;
}

}  // namespace

void writeFileListEntry(const Settings& settings, const ArchiveEntry& entry,
                        const DescriptionLines& descriptionLines) {
  if (descriptionLines.empty()) return;
  // A file over 2 GiB reads as a negative 32-bit size; its digits are those
  // of the unsigned size, never a "-" sign.
  const auto size = static_cast<uint32_t>(entry.size);
  const std::string text =
      entryText(buildEntryLines(settings, dos::trimTrailingBlanks(entry.name), size,
                                entryDate(settings, entry.date), descriptionLines));

  dos::File file;
  if (!openForAppending(settings.fileListPath, file)) return;
  std::size_t written = 0;
  dos::writeFile(file, text.data(), text.size(), written);
  dos::closeFile(file);
}

void stampArchiveDate(const Settings& settings, std::string_view archiveName,
                      std::string_view archiveDate) {
  const std::optional<dos::Date> date = parseDateText(entryDate(settings, archiveDate));
  dos::File file;
  if (dos::openForWriting(archiveName, file) != 0) return;
  dos::FileTime time;
  if (date && dos::getFileTime(file, time) == 0) {
    if (const auto stamped = dos::withDate(time, *date)) dos::setFileTime(file, *stamped);
  }
  dos::closeFile(file);
}

}  // namespace upload
