#include "batch/batch_run.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "batch/status_screen.h"
#include "dos/text.h"
#include "types/description_lines.h"
#include "types/error_code.h"

namespace batch {
namespace {

// A tail of nothing but blanks and tabs gives an empty view, which `run` treats as no command
// line.
std::string_view skipLeadingBlanksAndTabs(std::string_view tail) {
  const std::size_t start = tail.find_first_not_of(" \t");
  return start == std::string_view::npos ? std::string_view() : tail.substr(start);
}

// True when one of the first `memberCount` member names is FILE_ID.DIZ.
bool hasDescriptionMember(const std::vector<std::string>& memberNames, int16_t memberCount) {
  // A negative count turns into a huge one in the cast, so the table's own size then sets the
  // bound.
  const std::size_t names = std::min(memberNames.size(), static_cast<std::size_t>(memberCount));
  return std::any_of(memberNames.begin(), memberNames.begin() + static_cast<std::ptrdiff_t>(names),
                     [](const std::string& field) {
                       // Case counts here: "file_id.diz" is no description member.
                       return dos::trimTrailingBlanks(field) == descriptionFileName;
                     });
}

class BatchRun {
 public:
  BatchRun(dos::Screen& screen, SubsystemInterface& subsystems, RunRecord& record)
      : screen_(screen), subsystems_(subsystems), record_(record) {}

  int16_t filesMoved() const { return filesMoved_; }
  // Takes in uploads sent to the failed directory, but neither those still arriving nor the one
  // that stops the run.
  int16_t filesProcessed() const { return filesProcessed_; }
  // The upload in hand when the run stopped, if any.
  const ArchiveEntry* inHand() const { return inHand_ ? &*inHand_ : nullptr; }

  // False when the run ended before the uploads, with nothing done.
  bool run(std::string_view tail) {
    screen_.hideCursor();
    tail = skipLeadingBlanksAndTabs(tail);
    if (tail.empty()) {
      record_.startedWithoutConfiguration();
      fatalError(errors::noCommandLine);
    }
    // The whole tail is the name, switches and all: it is never split.
    const std::string configName = dos::trimBlanks(tail);
    const std::string configPath = subsystems_.findOnPath(configName);
    record_.started(configName, configPath);
    settings_ = subsystems_.loadSettings(configPath);
    record_.configured(settings_);
    const RunPreparation preparation = subsystems_.prepareRun(settings_, configPath);
    if (!preparation.failure.empty()) {
      record_.note(preparation.failure + "; this run ends, nothing done");
      screen_.showCursor();
      return false;
    }
    for (const std::string& note : preparation.notes) record_.note(note);

    screen_.clearScreen();
    drawTitle(screen_);
    ArchiveTable archiveTable;
    const int16_t archiveCount = subsystems_.scanArchives(settings_, "*.zip", archiveTable);
    if (record_.active()) {
      for (const PassedOver& upload : subsystems_.passedOverArchives("*.zip"))
        record_.passedOver(upload);
    }
    if (archiveCount <= 0) fatalError(errors::noZipFiles);
    drawFrame(screen_);

    const std::size_t last = std::min(archiveTable.size(), static_cast<std::size_t>(archiveCount));
    for (std::size_t i = 0; i < last; ++i) handle(archiveTable[i]);

    screen_.moveCursor(closingCursorRow, closingCursorColumn);
    screen_.showCursor();
    return true;
  }

 private:
  void handle(const ArchiveEntry& entry) {
    const std::string archiveName = dos::trimTrailingBlanks(entry.name);
    inHand_ = entry;
    // Still arriving: left untouched and uncounted for a later run.
    if (const auto waiting = subsystems_.archiveBeingWritten(archiveName)) {
      record_.beingWritten(entry, *waiting);
      return;
    }
    showArchiveName(screen_, entry.name);
    resetStepMarks(screen_);

    markStep(screen_, readingFiles);
    int16_t memberCount = 0;
    int16_t memberStatus = 0;
    subsystems_.countMembers(archiveName, memberCount, memberStatus);
    if (memberStatus != 0) unreadable(entry, archiveName);
    bool hasDescription = false;
    {
      std::vector<std::string> memberNames(
          static_cast<std::size_t>(std::max<int16_t>(memberCount, 0)));
      subsystems_.listMembers(archiveName, memberNames, memberCount, memberStatus);
      if (memberStatus != 0) unreadable(entry, archiveName);
      markStep(screen_, checkingForDiz);
      hasDescription = hasDescriptionMember(memberNames, memberCount);
    }

    if (!hasDescription) {
      toFailed(entry, archiveName,
               FailedBecause{FailedReason::noDescriptionMember, {}, subsystems_.lastWalkNote()});
    } else {
      markStep(screen_, writingFileList);
      ExtractionReport report;
      const auto descriptionLines = subsystems_.extractDescription(settings_, archiveName, report);
      if (!descriptionLines && report.note == ExtractionNote::roomUnwritable) {
        // The host's fault, not the upload's: it stays whole for a later run.
        record_.staysForRoom(entry, report);
      } else if (!descriptionLines) {
        toFailed(entry, archiveName, FailedBecause{FailedReason::notExtracted, report});
      } else if (const DestinationName there =
                     subsystems_.nameInUploadDirectory(settings_, archiveName);
                 there == DestinationName::otherBytes) {
        // A published file is never replaced, nor given a second entry.
        toFailed(entry, archiveName, FailedBecause{FailedReason::nameTaken});
      } else {
        // The same bytes there: a move a killed run left half done, or a
        // re-upload of a published file, which the list names already.
        const bool listed = there == DestinationName::sameBytes &&
                            subsystems_.fileListNamesArchive(settings_, archiveName);
        toUpload(entry, archiveName, *descriptionLines, listed);
      }
    }
    ++filesProcessed_;
    showFilesProcessed(screen_, filesProcessed_);
  }

  // `listed`: the list has its entry already, which is not written again.
  void toUpload(const ArchiveEntry& entry, const std::string& archiveName,
                const DescriptionLines& descriptionLines, bool listed) {
    const FileListAppend append =
        listed ? FileListAppend{}
               : subsystems_.writeFileListEntry(settings_, entry, descriptionLines);
    // Nothing is published without its entry: the upload stays as it came,
    // unstamped, for a run that finds the list able to take it.
    if (append.loss != EntryLoss::none) {
      record_.entryWaits(entry, descriptionLines.size(), append);
      return;
    }
    markStep(screen_, movingFile);
    subsystems_.stampArchiveDate(settings_, archiveName, entry.date);
    MoveOutcome outcome = MoveOutcome::moved;
    try {
      outcome = subsystems_.moveArchive(settings_, archiveName, MoveTarget::upload);
    } catch (const FatalError&) {
      // Every entry names an archive that reached the upload directory.
      subsystems_.withdrawFileListEntry(settings_, append);
      throw;
    }
    if (listed && !descriptionLines.empty())
      record_.publishedAlready(entry);
    else
      record_.movedToUpload(entry, outcome, descriptionLines.size(), append);
    ++filesMoved_;
    showFilesMoved(screen_, filesMoved_);
  }

  // Counts nothing itself: `handle` counts the upload after it returns, while `unreadable` stops
  // the run uncounted.
  void toFailed(const ArchiveEntry& entry, const std::string& archiveName,
                const FailedBecause& why) {
    record_.movedToFailed(entry,
                          subsystems_.moveArchive(settings_, archiveName, MoveTarget::failed), why);
  }

  // Out of the queue before the run stops, so the next run goes on with the
  // rest; where the failed directory does not take it, it stays.
  [[noreturn]] void unreadable(const ArchiveEntry& entry, const std::string& archiveName) {
    // A failed move is caught here so that the run stops with the read error and not with the copy
    // error.
    try {
      toFailed(entry, archiveName, FailedBecause{FailedReason::unreadable});
    } catch (const FatalError&) {
      record_.unreadableStays(entry);
    }
    fatalError(errors::zipReadError);
  }

  dos::Screen& screen_;
  SubsystemInterface& subsystems_;
  RunRecord& record_;
  Settings settings_;
  int16_t filesProcessed_ = 0;
  int16_t filesMoved_ = 0;
  // A copy: the table it comes from is gone once a fatal error unwinds.
  std::optional<ArchiveEntry> inHand_;
};

}  // namespace

// Starts at 1 to leave out the program's name. Empty arguments keep their blank: "A", "", "B"
// gives "A", two blanks, "B".
std::string commandTail(int argc, const char* const* argv) {
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    tail += argv[i];
  }
  return tail;
}

void performErrorExit(ErrorCode code, dos::Screen& screen, std::ostream& out) {
  screen.clearScreen();
  out << programTitle << "\r\n\r\n" << errorMessage(code) << "\r\n";
  out.flush();
  screen.showCursor();
}

int runBatch(std::string_view tail, dos::Screen& screen, std::ostream& out,
             SubsystemInterface& subsystems, RunRecord& record) {
  // Declared outside the try block, so its counters and the upload in hand outlive the unwinding.
  BatchRun run(screen, subsystems, record);
  // Stays true when `run` throws, so a stopped run is recorded as stopped and then as finished
  // with its counts. Only a failed preparation leaves out the finish.
  bool ranUploads = true;
  try {
    ranUploads = run.run(tail);
  } catch (const FatalError& error) {
    // The upload in hand is null when the run stopped before the first one.
    record.stopped(error.code, run.inHand());
    performErrorExit(error.code, screen, out);
  }
  out.flush();
  if (ranUploads) record.finished(run.filesMoved(), run.filesProcessed());
  return 0;
}

}  // namespace batch
