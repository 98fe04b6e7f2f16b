#include "upload/file_list.h"

#include <algorithm>
#include <string>
#include <vector>

#include "dos/clock.h"
#include "dos/file.h"
#include "dos/text.h"
#include "types/file_list_append.h"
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

enum class Opened { no, existing, created };

// Never truncates: an existing list is opened as it is, a missing one is
// created only where no entry of that name exists at that moment. A list
// that appears between the two calls (or an open that reported it missing
// by mistake) is opened on the next round.
Opened openForAppending(std::string_view fileListPath, dos::File& file) {
  for (int round = 0; round < 3; ++round) {
    const int status = dos::openForWriting(fileListPath, file);
    if (status == 0) return Opened::existing;
    if (status != dos::codes::fileNotFound) return Opened::no;
    const int created = dos::createNewFile(fileListPath, file);
    if (created == 0) return Opened::created;
    if (created != dos::codes::fileExists) return Opened::no;
  }
  return Opened::no;
}

// FNV-1a, enough to tell whether an entry's bytes are still those written.
class Checksum {
 public:
  void add(std::string_view bytes) {
    for (const char byte : bytes) {
      value_ ^= static_cast<unsigned char>(byte);
      value_ *= 0x100000001b3ULL;
    }
  }
  uint64_t value() const { return value_; }

 private:
  uint64_t value_ = 0xcbf29ce484222325ULL;
};

constexpr std::size_t writeChunk = 65536;

// Puts the file back as it was before an entry: its length, and the `marks`
// 0x1A bytes from `position` that the entry was written over.
void restore(dos::File& file, int64_t lengthBefore, int64_t position, int64_t marks) {
  dos::truncateFile(file, lengthBefore);
  if (marks <= 0 || dos::seekFile(file, position) != 0) return;
  const std::string run(static_cast<std::size_t>(std::min<int64_t>(marks, writeChunk)), endOfData);
  for (int64_t left = marks; left > 0;) {
    const std::size_t size = static_cast<std::size_t>(std::min<int64_t>(left, run.size()));
    std::size_t written = 0;
    if (dos::writeFile(file, run.data(), size, written) != 0) return;
    left -= static_cast<int64_t>(size);
  }
}

// Writes the entry line by line; an entry of any length is held only a
// chunk at a time. `attempted` counts every byte handed to a write, so that
// a failure knows how far the file may have been overwritten.
bool writeEntry(dos::File& file, const Settings& settings, const EntryHead& head,
                const DescriptionLines& descriptionLines, FileListAppend& append,
                int64_t& attempted) {
  Checksum checksum;
  std::string chunk;
  chunk.reserve(writeChunk + entryLineWidth + 2);
  auto flush = [&] {
    std::size_t written = 0;
    attempted += static_cast<int64_t>(chunk.size());
    if (dos::writeFile(file, chunk.data(), chunk.size(), written) != 0 || written != chunk.size())
      return false;
    checksum.add(chunk);
    append.entryLength += static_cast<int64_t>(chunk.size());
    chunk.clear();
    return true;
  };
  std::size_t index = 0;
  for (std::string_view descriptionLine : descriptionLines) {
    chunk += entryLineText(buildEntryLine(settings, head, index++, descriptionLine));
    if (chunk.size() >= writeChunk && !flush()) return false;
  }
  if (!chunk.empty() && !flush()) return false;
  append.entryChecksum = checksum.value();
  return true;
}

// True when the bytes from `append.position` are still the entry and nothing
// follows it that was not there before: only then can it be taken back
// without touching what another writer added since.
bool entryStillLast(dos::File& file, const FileListAppend& append) {
  int64_t size = 0;
  if (dos::fileSize(file, size) != 0) return false;
  if (size != std::max(append.lengthBefore, append.position + append.entryLength)) return false;
  if (dos::seekFile(file, append.position) != 0) return false;
  Checksum checksum;
  char buffer[4096];
  for (int64_t left = append.entryLength; left > 0;) {
    const std::size_t want = static_cast<std::size_t>(std::min<int64_t>(left, sizeof buffer));
    std::size_t got = 0;
    if (dos::readFile(file, buffer, want, got) != 0 || got != want) return false;
    checksum.add(std::string_view(buffer, got));
    left -= static_cast<int64_t>(got);
  }
  return checksum.value() == append.entryChecksum;
}

}  // namespace

FileListAppend writeFileListEntry(const Settings& settings, const ArchiveEntry& entry,
                                  const DescriptionLines& descriptionLines) {
  FileListAppend append;
  if (descriptionLines.empty()) return append;
  // A file over 2 GiB reads as a negative 32-bit size; its digits are those
  // of the unsigned size, never a "-" sign.
  const std::string archiveName = dos::trimTrailingBlanks(entry.name);
  const std::string date = entryDate(settings, entry.date);
  const EntryHead head{archiveName, static_cast<uint32_t>(entry.size), date};

  dos::File file;
  const Opened opened = openForAppending(settings.fileListPath, file);
  if (opened == Opened::no) return append;
  if (dos::fileSize(file, append.lengthBefore) != 0) return append;
  append.position = appendPosition(file);
  if (dos::seekFile(file, append.position) != 0) return append;

  int64_t attempted = 0;
  const int64_t run = append.lengthBefore - append.position;
  if (!writeEntry(file, settings, head, descriptionLines, append, attempted)) {
    // The entry is lost whole, never half.
    restore(file, append.lengthBefore, append.position, std::min(run, attempted));
    return FileListAppend{};
  }
  dos::closeFile(file);
  append.appended = true;
  append.created = opened == Opened::created;
  append.overwrittenMarks = std::min(run, append.entryLength);
  return append;
}

void withdrawFileListEntry(const Settings& settings, const FileListAppend& append) {
  if (!append.appended) return;
  dos::File file;
  if (dos::openForWriting(settings.fileListPath, file) != 0) return;
  if (!entryStillLast(file, append)) return;
  restore(file, append.lengthBefore, append.position, append.overwrittenMarks);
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
