#include "batch/batch_run.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "batch/fatal_error.h"
#include "batch/status_screen.h"
#include "dos/text.h"
#include "types/error_code.h"

namespace batch {
namespace {

constexpr std::string_view descriptionMember = "FILE_ID.DIZ";

std::string_view skipLeadingBlanksAndTabs(std::string_view tail) {
  const std::size_t start = tail.find_first_not_of(" \t");
  return start == std::string_view::npos ? std::string_view() : tail.substr(start);
}

bool hasDescriptionMember(const std::vector<std::string>& memberNames, int16_t memberCount) {
  const std::size_t names = std::min(memberNames.size(), static_cast<std::size_t>(memberCount));
  return std::any_of(
      memberNames.begin(), memberNames.begin() + static_cast<std::ptrdiff_t>(names),
      [](const std::string& field) { return dos::trimTrailingBlanks(field) == descriptionMember; });
}

int16_t increment(int16_t counter) { return static_cast<int16_t>(counter + 1); }

class BatchRun {
 public:
  BatchRun(dos::Screen& screen, BatchParts& parts) : screen_(screen), parts_(parts) {}

  void run(std::string_view tail) {
    screen_.hideCursor();
    tail = skipLeadingBlanksAndTabs(tail);
    if (tail.empty()) fatalError(errors::noCommandLine);
    // The whole tail is the name, switches and all: it is never split.
    const std::string configName = dos::trimBlanks(tail);
    settings_ = parts_.loadSettings(parts_.findOnPath(configName));

    screen_.clearScreen();
    drawTitle(screen_);
    ArchiveTable archiveTable;
    const int16_t archiveCount = parts_.scanArchives("*.zip", archiveTable);
    if (archiveCount <= 0) fatalError(errors::noZipFiles);
    drawFrame(screen_);

    const std::size_t last = std::min(archiveTable.size(), static_cast<std::size_t>(archiveCount));
    for (std::size_t i = 0; i < last; ++i) handle(archiveTable[i]);

    screen_.moveCursor(13, 1);
    screen_.showCursor();
  }

 private:
  void handle(const ArchiveEntry& entry) {
    const std::string archiveName = dos::trimTrailingBlanks(entry.name);
    // Still arriving: left untouched and uncounted for a later run.
    if (parts_.archiveBeingWritten(archiveName)) return;
    showArchiveName(screen_, dos::padRight(entry.name, 12));
    resetStepMarks(screen_);
    const std::string& archiveDate = entry.date;

    markStep(screen_, readingFiles);
    int16_t memberCount = 0;
    int16_t memberStatus = 0;
    parts_.countMembers(archiveName, memberCount, memberStatus);
    if (memberStatus != 0) fatalError(errors::zipReadError);
    bool hasDescription = false;
    {
      std::vector<std::string> memberNames(
          static_cast<std::size_t>(std::max<int16_t>(memberCount, 0)));
      parts_.listMembers(archiveName, memberNames, memberCount, memberStatus);
      if (memberStatus != 0) fatalError(errors::zipReadError);
      markStep(screen_, checkingForDiz);
      hasDescription = hasDescriptionMember(memberNames, memberCount);
    }

    if (!hasDescription) {
      parts_.moveArchive(settings_, archiveName, MoveTarget::failed);
    } else {
      markStep(screen_, writingFileList);
      ExtractionReport report;
      const auto descriptionLines = parts_.extractDescription(settings_, archiveName, report);
      if (!descriptionLines) {
        parts_.moveArchive(settings_, archiveName, MoveTarget::failed);
      } else {
        const FileListAppend append =
            parts_.writeFileListEntry(settings_, entry, *descriptionLines);
        markStep(screen_, movingFile);
        parts_.stampArchiveDate(settings_, archiveName, archiveDate);
        try {
          parts_.moveArchive(settings_, archiveName, MoveTarget::upload);
        } catch (const FatalError&) {
          // Every entry names an archive that reached the upload directory.
          parts_.withdrawFileListEntry(settings_, append);
          throw;
        }
        filesMoved_ = increment(filesMoved_);
        showFilesMoved(screen_, filesMoved_);
      }
    }
    filesProcessed_ = increment(filesProcessed_);
    showFilesProcessed(screen_, filesProcessed_);
  }

  dos::Screen& screen_;
  BatchParts& parts_;
  Settings settings_;
  int16_t filesProcessed_ = 0;
  int16_t filesMoved_ = 0;
};

}  // namespace

std::string commandTail(int argc, const char* const* argv) {
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    tail += argv[i];
  }
  return tail;
}

int runBatch(std::string_view tail, dos::Screen& screen, std::ostream& out, BatchParts& parts) {
  try {
    BatchRun(screen, parts).run(tail);
  } catch (const FatalError& error) {
    performErrorExit(error.code, screen, out);
  }
  out.flush();
  return 0;
}

}  // namespace batch
