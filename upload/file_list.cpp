#include "upload/file_list.h"

#include <algorithm>
#include <string>

#include "dos/clock.h"
#include "dos/file.h"
#include "guards/file_lock.h"
#include "upload/entry_chunks.h"
#include "upload/entry_date.h"

namespace upload {
namespace {

constexpr char endOfData = '\x1a';

constexpr std::size_t tailSize = 4096;

// The last bytes of the list, read once: where its end of data lies and
// whether the entry is already there are told from them in the common case.
struct ListTail {
  int64_t start = 0;  // where `bytes` begin in the file
  std::string bytes;  // up to tailSize; fewer when the read came short
};

ListTail readTail(dos::File& file, int64_t size) {
  ListTail tail;
  const int64_t chunk = std::min<int64_t>(size, tailSize);
  tail.start = size - chunk;
  tail.bytes.resize(static_cast<std::size_t>(chunk));
  std::size_t got = 0;
  if (dos::readFileAt(file, tail.start, tail.bytes.data(), tail.bytes.size(), got) != 0) got = 0;
  tail.bytes.resize(got);
  return tail;
}

// Where the trailing run of 0x1A bytes of a file of `size` bytes begins (the
// size when there is none); reads backwards from the tail, only as far as
// the run goes.
int64_t appendPosition(dos::File& file, int64_t size, const ListTail& tail) {
  int64_t position = size;
  char buffer[tailSize];
  while (position > 0) {
    const int64_t chunk = std::min<int64_t>(position, sizeof buffer);
    const int64_t start = position - chunk;
    const char* bytes = buffer;
    if (position == size) {
      // The first chunk is the tail already read.
      if (tail.bytes.size() != static_cast<std::size_t>(chunk)) return position;
      bytes = tail.bytes.data();
    } else {
      std::size_t got = 0;
      if (dos::readFileAt(file, start, buffer, static_cast<std::size_t>(chunk), got) != 0 ||
          got != static_cast<std::size_t>(chunk))
        return position;
    }
    for (int64_t i = chunk; i > 0; --i)
      if (bytes[i - 1] != endOfData) return start + i;
    position = start;
  }
  return 0;
}

enum class Opened { no, existing, created };

// Never truncates: an existing list is opened as it is, a missing one is
// created only where no entry of that name exists at that moment. A list
// that appears between the two calls (or an open that reported it missing
// by mistake) is opened on the next round. `status` says why nothing opened.
Opened openForAppending(dos::EntryLookup& lookup, std::string_view fileListPath, dos::File& file,
                        int& status) {
  for (int round = 0; round < 3; ++round) {
    status = dos::openForWriting(lookup, fileListPath, file);
    if (status == 0) return Opened::existing;
    if (status != dos::codes::fileNotFound) return Opened::no;
    status = dos::createNewFile(lookup, fileListPath, file);
    if (status == 0) return Opened::created;
    if (status != dos::codes::fileExists) return Opened::no;
  }
  return Opened::no;
}

// Another run's lock is waited for; a list that cannot be locked at all (a
// file system that keeps no locks) is written unlocked, as a run alone
// needs no lock and losing every entry there would be worse.
bool lockTimedOut(dos::File& file, std::chrono::milliseconds lockWait) {
  return dos::lockFile(file, lockWait) == dos::codes::lockViolation;
}

// FNV-1a, enough to tell whether an entry's bytes are still those written;
// `value` is what the bytes before gave.
constexpr uint64_t checksumStart = 0xcbf29ce484222325ULL;

uint64_t checksumOf(std::string_view bytes, uint64_t value) {
  for (const char byte : bytes)
    value = (value ^ static_cast<unsigned char>(byte)) * 0x100000001b3ULL;
  return value;
}

constexpr std::size_t markChunk = 65536;

// Puts the file back as it was before the append: its length, and the 0x1A
// bytes the entry was written over; then flushes it, so that what the disk
// holds is the list as it was.
void restore(dos::File& file, const FileListAppend& append) {
  const int64_t marks = append.overwrittenMarks;
  dos::truncateFile(file, append.lengthBefore);
  if (marks > 0 && dos::seekFile(file, append.position) == 0) {
    const std::string run(static_cast<std::size_t>(std::min<int64_t>(marks, markChunk)), endOfData);
    for (int64_t left = marks; left > 0;) {
      const std::size_t size = static_cast<std::size_t>(std::min<int64_t>(left, run.size()));
      std::size_t written = 0;
      if (dos::writeFile(file, run.data(), size, written) != 0) break;
      left -= static_cast<int64_t>(size);
    }
  }
  dos::flushFile(file);
}

// True when the bytes that end at `end` are the entry's: compared in the
// tail where it holds them, else read a chunk at a time beside the entry's
// own chunks, never held whole.
bool endsWithEntry(dos::File& file, int64_t end, const ListTail& tail, EntryChunks chunks) {
  const int64_t length = chunks.length();
  if (length == 0 || length > end) return false;
  int64_t at = end - length;
  const int64_t tailEnd = tail.start + static_cast<int64_t>(tail.bytes.size());
  const bool inTail = at >= tail.start && end <= tailEnd;
  std::string listed;
  for (std::string_view chunk = chunks.next(); !chunk.empty(); chunk = chunks.next()) {
    if (inTail) {
      const auto from = static_cast<std::size_t>(at - tail.start);
      if (std::string_view(tail.bytes).substr(from, chunk.size()) != chunk) return false;
    } else {
      listed.resize(chunk.size());
      std::size_t got = 0;
      if (dos::readFileAt(file, at, listed.data(), listed.size(), got) != 0 || got != listed.size())
        return false;
      if (listed != chunk) return false;
    }
    at += static_cast<int64_t>(chunk.size());
  }
  return true;
}

// Writes the entry from `append.position`, or at the list's end when the
// file appends only: there the first write finds where the entry begins,
// after whatever another writer added. Each chunk is one write, so an entry
// of one chunk (any under 64 KiB) is one write. `append.entryLength` counts
// every byte handed to a write, so that a failure knows how far the file may
// have been overwritten.
int writeEntry(dos::File& file, EntryChunks chunks, FileListAppend& append, bool appending) {
  append.entryChecksum = checksumStart;
  for (std::string_view chunk = chunks.next(); !chunk.empty(); chunk = chunks.next()) {
    std::size_t written = 0;
    const int64_t at = append.position + append.entryLength;
    const bool first = append.entryLength == 0;
    append.entryLength += static_cast<int64_t>(chunk.size());
    const int status = appending ? dos::writeFile(file, chunk.data(), chunk.size(), written)
                                 : dos::writeFileAt(file, at, chunk.data(), chunk.size(), written);
    // A write that wrote nothing left the offset where it was, not at the
    // end: only bytes written tell where the entry began.
    int64_t end = 0;
    if (appending && first && written > 0 && dos::filePosition(file, end) == 0)
      append.position = append.lengthBefore = end - static_cast<int64_t>(written);
    if (status != 0 || written != chunk.size()) {
      // Nothing of it reached the list: there is nothing to take back.
      if (appending && first && written == 0) append.entryLength = 0;
      return status != 0 ? status : dos::codes::diskFull;
    }
    append.entryChecksum = checksumOf(chunk, append.entryChecksum);
  }
  return 0;
}

// True when the bytes from `append.position` are still the entry and nothing
// follows it that was not there before: only then can it be taken back
// without touching what another writer added since.
bool entryStillLast(dos::File& file, const FileListAppend& append) {
  int64_t size = 0;
  if (dos::fileSize(file, size) != 0) return false;
  if (size != std::max(append.lengthBefore, append.position + append.entryLength)) return false;
  if (dos::seekFile(file, append.position) != 0) return false;
  uint64_t checksum = checksumStart;
  char buffer[4096];
  for (int64_t left = append.entryLength; left > 0;) {
    const std::size_t want = static_cast<std::size_t>(std::min<int64_t>(left, sizeof buffer));
    std::size_t got = 0;
    if (dos::readFile(file, buffer, want, got) != 0 || got != want) return false;
    checksum = checksumOf(std::string_view(buffer, got), checksum);
    left -= static_cast<int64_t>(got);
  }
  return checksum == append.entryChecksum;
}

FileListAppend lost(EntryLoss loss, int status) { return {.loss = loss, .lossStatus = status}; }

}  // namespace

bool fileListEndsWithEntry(dos::EntryLookup& lookup, const Settings& settings,
                           const ArchiveEntry& entry, const DescriptionLines& descriptionLines) {
  if (descriptionLines.empty()) return false;
  dos::File file;
  int64_t size = 0;
  if (dos::openForReading(lookup, settings.fileListPath, file) != 0 ||
      dos::fileSize(file, size) != 0)
    return false;
  const ListTail tail = readTail(file, size);
  return endsWithEntry(file, appendPosition(file, size, tail), tail,
                       EntryChunks(settings, entry, descriptionLines));
}

FileListAppend writeFileListEntry(dos::EntryLookup& lookup, const Settings& settings,
                                  const ArchiveEntry& entry,
                                  const DescriptionLines& descriptionLines,
                                  std::chrono::milliseconds lockWait) {
  if (descriptionLines.empty()) return FileListAppend{};
  const EntryChunks chunks(settings, entry, descriptionLines);

  // Closing the file, on every way out, lets go of the lock.
  dos::File file;
  int status = 0;
  const Opened opened = openForAppending(lookup, settings.fileListPath, file, status);
  if (opened == Opened::no) return lost(EntryLoss::notOpened, status);
  if (lockTimedOut(file, lockWait)) return lost(EntryLoss::lockTimedOut, 0);

  FileListAppend append{.created = opened == Opened::created};
  // Its length under the lock: another run may have appended meanwhile.
  status = dos::fileSize(file, append.lengthBefore);
  if (status != 0) return lost(EntryLoss::notWritten, status);
  const ListTail tail = readTail(file, append.lengthBefore);
  append.position = appendPosition(file, append.lengthBefore, tail);
  // A run that ended after its entry and before its move left the entry
  // last; its upload is still waiting, and this run must not list it twice.
  if (endsWithEntry(file, append.position, tail, chunks)) return {.alreadyLast = true};

  // A plain append goes to the end however far it has moved since; an entry
  // over trailing 0x1A marks is written in their place.
  const bool appending = append.position == append.lengthBefore;
  if (appending && (status = dos::appendOnly(file)) != 0)
    return lost(EntryLoss::notWritten, status);
  status = writeEntry(file, chunks, append, appending);
  append.overwrittenMarks = std::min(append.lengthBefore - append.position, append.entryLength);
  if (status != 0) {
    // The entry is lost whole, never half.
    if (append.entryLength > 0) restore(file, append);
    return lost(EntryLoss::notWritten, status);
  }
  // The entry on the disk, and the list's own directory entry when the append
  // made it: the caller deletes the upload's source only afterwards.
  status = dos::flushFile(file);
  if (status == 0 && append.created) status = dos::flushDirectoryOf(lookup, settings.fileListPath);
  if (status != 0) {
    restore(file, append);
    return lost(EntryLoss::notFlushed, status);
  }
  dos::closeFile(file);
  append.appended = true;
  return append;
}

void withdrawFileListEntry(dos::EntryLookup& lookup, const Settings& settings,
                           const FileListAppend& append, std::chrono::milliseconds lockWait) {
  if (!append.appended) return;
  dos::File file;
  if (dos::openForWriting(lookup, settings.fileListPath, file) != 0) return;
  if (lockTimedOut(file, lockWait)) return;
  if (!entryStillLast(file, append)) return;
  restore(file, append);
}

void stampArchiveDate(dos::EntryLookup& lookup, const Settings& settings,
                      std::string_view archiveName, std::string_view archiveDate) {
  const std::optional<dos::Date> date = parseDateText(entryDate(settings, archiveDate));
  dos::File file;
  dos::OpenedFile opened;
  if (dos::openForWriting(lookup, archiveName, file, opened) != 0) return;
  // The last write as the open found it, which a second look would repeat.
  if (date) {
    if (const auto stamped = dos::withDate(opened.stamp.lastWrite, *date))
      dos::setFileTime(file, *stamped);
  }
  dos::closeFile(file);
}

}  // namespace upload
