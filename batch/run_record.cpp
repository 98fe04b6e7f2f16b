/*
 * Turns the events of a batch run into single lines on a stream. The event methods build a
 * sentence from escaped names and the reason helpers, then pass it to note(), which first releases
 * the held start line and then writes through write(). Along the way the record keeps the
 * configuration's path, the settings and a few counters, which later lines and the getters draw
 * on. started() and configured() therefore have to come before a stop that quotes the
 * configuration or a directory, and stopped() before finished(), which keeps silent after a quiet
 * stop.
 */
#include "batch/run_record.h"

#include <cstdio>
#include <utility>

#include "dos/text.h"

namespace batch {
namespace {

// The stand-in PKUNZIP's status for a member it refused by size.
constexpr int pkunzipSizeLimitStatus = 3;

// A status without wording of its own keeps its number, so 32 reads "DOS error 32".
std::string dosErrorText(int status) {
  switch (status) {
    case 2:
      return "file not found";
    case 3:
      return "path not found: a directory on the way is missing";
    case 5:
      return "access denied: read-only, or not a file";
    case 19:
      return "the disk is write-protected";
    case 39:
      return "the disk is full";
    default:
      return "DOS error " + std::to_string(status);
  }
}

// A note without a case here yields an empty text; as there is no default, compilers can warn when
// an enumerator is left out.
std::string extractionReason(const ExtractionReport& report) {
  switch (report.note) {
    case ExtractionNote::extracted:
      return "FILE_ID.DIZ was extracted";
    case ExtractionNote::pkunzipNotFound:
      return "PKUNZIP not found on PATH";
    case ExtractionNote::pkunzipFailed:
      // Only status 3 gets the explanation in brackets; status 9 gives just "PKUNZIP ended with
      // status 9".
      return "PKUNZIP ended with status " + std::to_string(report.exitStatus) +
             (report.exitStatus == pkunzipSizeLimitStatus ? " (a member over the 1 MiB limit)"
                                                          : "");
    case ExtractionNote::notExtracted:
      return "PKUNZIP ended with status 0 and left no FILE_ID.DIZ";
    case ExtractionNote::roomUnwritable:
      return "PKUNZIP ended with status " + std::to_string(report.exitStatus) + ", and " +
             recordText(report.roomProblem);
  }
  return "";
}

std::string entryLossReason(const FileListAppend& append) {
  // Built ahead of the switch because three cases append it; a lock timeout is told without a DOS
  // status. With notOpened and status 3 the reason ends in "(path not found: a directory on the
  // way is missing)".
  const std::string status = " (" + dosErrorText(append.lossStatus) + ")";
  switch (append.loss) {
    case EntryLoss::lockTimedOut:
      return "another run held the file list locked for over 10 seconds";
    case EntryLoss::notWritten:
      return "writing it failed" + status + ", and what was written was taken out again";
    case EntryLoss::notFlushed:
      return "it could not be flushed to the disk" + status + ", and was taken out again";
    case EntryLoss::notOpened:
      return "the file list could not be opened or created" + status;
    case EntryLoss::none:
      break;
  }
  return "the file list was not written";
}

std::string failedReason(const FailedBecause& why) {
  switch (why.reason) {
    case FailedReason::noDescriptionMember:
      // A walk that stopped early proves only what lay before the stop.
      return why.walkNote.empty() ? "no FILE_ID.DIZ member"
                                  : why.walkNote + "; no FILE_ID.DIZ member before that";
    case FailedReason::notExtracted:
      return "FILE_ID.DIZ member not extracted: " + extractionReason(why.extraction);
    case FailedReason::nameTaken:
      return "the upload directory holds another file of that name, which is never replaced; no "
             "entry";
    case FailedReason::unreadable:
      return "its member headers do not read";
  }
  return "";
}

// "1 file", "2 files".
std::string counted(long long count, std::string_view thing) {
  // Adds a plain s, so only nouns with a regular plural fit; zero takes it too, giving "0 files".
  return std::to_string(count) + " " + std::string(thing) + (count == 1 ? "" : "s");
}

// An upload as each of its lines begins: a short alias after the host name.
std::string uploadText(const ArchiveEntry& entry) {
  // Trailing blanks are cut so that the comma follows the name directly, as in "A.ZIP, 1000
  // bytes".
  const std::string name = recordText(dos::trimTrailingBlanks(entry.name));
  return (entry.hostName.empty() ? name : recordText(entry.hostName) + " as " + name) + ", " +
         std::to_string(entry.size) + " bytes";
}

std::string passedOverText(const PassedOver& upload) {
  if (upload.reason == PassOverReason::otherNames)
    return "has " + counted(upload.otherNames, "other name") + "; it is never taken";
  return std::string(passOverText(upload.reason));
}

// Begins with a blank because it is appended straight after the name of the directory.
constexpr const char* completedMove = " (it held the same bytes already: the move was completed)";

std::string directoryText(const std::string& directory) {
  return directory.empty() ? "the current directory" : recordText(directory);
}

}  // namespace

std::string recordText(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (const char c : text) {
    // Plain char may be signed: without the cast, byte 0xE4 would reach snprintf as a negative int
    // and print as ffffffe4 instead of e4, too long for the buffer.
    const auto byte = static_cast<unsigned char>(c);
    // Bytes 0x20 to 0x7E pass unchanged, the backslash among them, so DOS paths read as usual,
    // while a newline becomes \x0a and cannot split the line.
    if (byte < 0x20 || byte >= 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
      shown += escaped;
    } else {
      shown += c;
    }
  }
  return shown;
}

void RunRecord::note(std::string_view text) {
  if (out_ == nullptr) return;
  // The exchange empties pendingStart_ as it hands the text over, so the start line is written
  // once. From then on the empty string also tells stopped() that the run has already spoken.
  if (!pendingStart_.empty()) write(std::exchange(pendingStart_, {}));
  write(text);
  if (afterLine_) afterLine_();
}

void RunRecord::write(std::string_view text) {
  // Without a clock the blank after the stamp is dropped too, so the line begins with the lead.
  const std::string stamp = clock_ ? clock_() + " " : "";
  // One piece per line, so lines of programs sharing the stream stay whole.
  *out_ << stamp + lead_ + std::string(text) + '\n' << std::flush;
}

void RunRecord::startedWithoutConfiguration() { note("run started without a configuration name"); }

void RunRecord::started(std::string_view configName, std::string_view foundPath) {
  configFound_ = !foundPath.empty();
  // When no file was found, the name as given is kept, so that stopped() can still say which
  // configuration was missing.
  configPath_ = configFound_ ? foundPath : configName;
  // Held until the run has something to say: a run that finds nothing to
  // do says nothing at all, so cron mails nothing for a quiet tick.
  pendingStart_ = "run with the configuration " + recordText(configPath_) +
                  (configFound_ ? "" : ", not found in the current directory or along PATH");
}

// Kept for stopped(), which names the upload or the failed directory when a copy into it fails.
void RunRecord::configured(const Settings& settings) { settings_ = settings; }

void RunRecord::passedOver(const PassedOver& upload) {
  note(recordText(upload.hostName) + ": passed over, " + passedOverText(upload));
}

void RunRecord::beingWritten(const ArchiveEntry& entry, PassOverReason reason) {
  // A file with other names is never taken, as at the scan: it waits for nothing.
  if (reason != PassOverReason::otherNames) ++uploadsWaiting_;
  note(uploadText(entry) + ": passed over, " + std::string(passOverText(reason)));
}

void RunRecord::movedToUpload(const ArchiveEntry& entry, MoveOutcome outcome,
                              std::size_t entryLines, const FileListAppend& append) {
  std::string text = uploadText(entry) + ": to the upload directory";
  if (outcome == MoveOutcome::completed) text += completedMove;
  // The line count is tested first: without lines there is no entry, whatever append holds. Only
  // the last branch raises entriesWritten_, since alreadyLast means the list already ended with
  // this entry and nothing was added.
  if (entryLines == 0) {
    text += ", empty description, no entry";
  } else if (append.alreadyLast) {
    text += ", its entry of " + counted(entryLines, "line") +
            " already ends the file list and was not written again";
  } else {
    ++entriesWritten_;
    text += " with an entry of " + counted(entryLines, "line");
  }
  note(text);
}

void RunRecord::publishedAlready(const ArchiveEntry& entry) {
  note(uploadText(entry) +
       ": to the upload directory, published already (it held the same bytes, and the file list "
       "names it): deleted here, no second entry");
}

void RunRecord::entryWaits(const ArchiveEntry& entry, std::size_t entryLines,
                           const FileListAppend& append) {
  // The upload remains in place, so it counts as waiting and not as an entry written.
  ++uploadsWaiting_;
  note(uploadText(entry) + ": stays in the current directory, not stamped, as its entry of " +
       counted(entryLines, "line") + " did not reach the file list: " + entryLossReason(append) +
       "; it waits for a run that can write the entry");
}

void RunRecord::movedToFailed(const ArchiveEntry& entry, MoveOutcome outcome,
                              const FailedBecause& why) {
  // Here the file did not move, so it is counted as waiting, and the return keeps the line for a
  // completed move from following.
  if (outcome == MoveOutcome::leftWaiting) {
    ++uploadsWaiting_;
    note(uploadText(entry) + ": stays in the current directory: bound for the failed directory (" +
         failedReason(why) +
         "), which holds another file of that name, never replaced; sort the two out by hand");
    return;
  }
  note(uploadText(entry) + ": to the failed directory" +
       (outcome == MoveOutcome::completed ? completedMove : "") + ", " + failedReason(why));
}

void RunRecord::unreadableStays(const ArchiveEntry& entry) {
  note(uploadText(entry) +
       ": stays in the current directory, its member headers do not read and the failed "
       "directory did not take it");
}

void RunRecord::staysForRoom(const ArchiveEntry& entry, const ExtractionReport& report) {
  ++uploadsWaiting_;
  note(uploadText(entry) +
       ": stays in the current directory for a later run: " + extractionReason(report));
}

void RunRecord::stopped(ErrorCode code, const ArchiveEntry* inHand) {
  const std::string current = inHand != nullptr ? uploadText(*inHand) : "an upload";
  // Stored ahead of the quiet return, so stoppedWith() answers for a silent run as well.
  stoppedWith_ = code;
  // A start line still pending means nothing has been said yet, so a run without uploads drops it
  // and sets quiet_, which also silences finished(). Had a note or a passed-over upload been
  // written first, the start line would be out already and the stop would be told in full.
  if (code == errors::noZipFiles && !pendingStart_.empty()) {
    pendingStart_.clear();
    quiet_ = true;
    return;
  }
  std::string text =
      "stopped with error " + std::to_string(code) + " (" + std::string(errorMessage(code)) + ")";
  switch (code) {
    case errors::noZipFiles:
      text += ": no \"*.zip\" upload in the current directory";
      break;
    case errors::zipReadError:
      text += ": " + current + ", its member headers do not read";
      break;
    case errors::noFileListPath:
      text += configFound_ ? ": line 3 of " + recordText(configPath_) +
                                 " is empty (or its lines do not end in CR LF)"
                           : ": the configuration " + recordText(configPath_) + " was not found";
      break;
    case errors::noPkzipPath:
      text += ": line 6 of " + recordText(configPath_) + " is empty";
      break;
    case errors::uploadCopyFailed:
    case errors::failedCopyFailed:
      // The two copy errors share their wording, and the code picks the directory; an empty
      // setting is shown as "the current directory".
      text += ": " + current + ", could not be copied into " +
              directoryText(code == errors::uploadCopyFailed ? settings_.uploadDir
                                                             : settings_.failedDir);
      break;
    default:
      break;
  }
  note(text);
}

void RunRecord::finished(int16_t filesMoved, int16_t filesProcessed) {
  // The counters are stored before the quiet check, so the getters are right even when no line is
  // written.
  filesMoved_ = filesMoved;
  filesProcessed_ = filesProcessed;
  if (quiet_) return;
  note(counted(filesMoved, "file") + " moved, " + counted(filesProcessed, "file") + " processed");
}

}  // namespace batch
