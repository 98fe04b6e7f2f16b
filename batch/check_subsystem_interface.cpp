/*
 * Answers the batch loop as a real run would, but without making the changes. Reads pass through
 * to the real subsystems; a step that would change the board looks for what would stop it, holds a
 * line for the report and returns the outcome the loop should act on. prepareRun comes first,
 * because it makes the room that extractDescription works in. For each upload countMembers clears
 * described_, extractDescription sets it and moveArchive reads it, so the three depend on that
 * order.
 */
#include "batch/check_subsystem_interface.h"

#include "batch/preflight_facts.h"
#include "batch/real_subsystem_interface.h"
#include "batch/run_notes.h"
#include "batch/settings_file.h"
#include "dos/path.h"
#include "dos/terminal_text.h"
#include "dos/text.h"
#include "guards/board_user.h"
#include "guards/work_room.h"
#include "types/error_code.h"
#include "upload/description.h"
#include "upload/entry_date.h"
#include "upload/entry_lines.h"
#include "upload/file_list.h"
#include "upload/move.h"

namespace batch {
namespace {

// Why the member headers do not read, from the catalogue's own walk.
std::string headerFailure(archives::Catalogue& catalogue, std::string_view archiveName) {
  // The archive is opened once more just for the reason. The status is filled in by openArchive,
  // so the archive can be closed before it is looked at.
  archives::WalkStatus status = 0;
  catalogue.openArchive(archiveName, "*.*", status);
  catalogue.closeArchive();
  if (status == archives::walkStatus::noMember) {
    return "its first member header, at byte 1, is not a ZIP member header, or it has no member "
           "(walk status 9999)";
  }
  if (status == archives::walkStatus::notOpen) {
    return "its first directory entry lies beyond the end of the file (walk status -1)";
  }
  // Callers come here only after a count or listing has failed. A first header that reads
  // therefore puts the failure further on.
  if (status == 0) return "a member header after the first does not read";
  return "it could not be opened (DOS error " + std::to_string(status) + ")";
}

// Every read goes to the real subsystems; every change becomes a line.
class CheckSubsystemInterface final : public SubsystemInterface {
 public:
  // The same lookup serves the real reads and the checks made here.
  CheckSubsystemInterface(dos::EntryLookup& lookup, PreflightReport& report)
      : lookup_(lookup), reads_(lookup), report_(report) {}

  std::string findOnPath(std::string_view fileName) override { return reads_.findOnPath(fileName); }

  Settings loadSettings(std::string_view configName) override {
    // The configuration's own lines already say that a missing list is created.
    return batch::loadSettings(lookup_, configName, false);
  }

  // A failure comes back as a room that is not open, with the reason in preparation.failure. The
  // notes are gathered only when the room stands.
  RunPreparation prepareRun(const Settings& settings, std::string_view configPath) override {
    RunPreparation preparation;
    room_ = dos::WorkRoom::make(lookup_, {"", settings.uploadDir, settings.failedDir},
                                preparation.failure, dos::WorkRoom::KilledRooms::kept,
                                dos::boardUser().uid);
    // Made as root where root checks: the board's user must be able to.
    const std::string parent = room_.isOpen() ? dos::hostParentDirectory(room_.hostPath()) : "";
    // With no room open the parent is empty and no refusal is asked for, so the reason already
    // given by WorkRoom::make is kept.
    if (const std::string refusal = parent.empty() ? "" : roomRefusal(lookup_, parent);
        !refusal.empty()) {
      preparation.failure = "no private working directory could be made in " +
                            dos::textForTerminal(parent) + ": " + refusal;
      // Replaces the room just made with one that is not open, so the test below handles both
      // failures alike.
      room_ = dos::WorkRoom();
    }
    if (!room_.isOpen()) {
      report_.problemSeen();
      return preparation;
    }
    preparation.notes = runNotes(lookup_, settings, configPath);
    return preparation;
  }

  int16_t scanArchives(const Settings& settings, std::string_view pattern,
                       ArchiveTable& table) override {
    return reads_.scanArchives(settings, pattern, table);
  }

  void countMembers(std::string_view archiveName, int16_t& count, int16_t& status) override {
    // Cleared at the first step of each upload. If A had a description and B has none, a flag left
    // over from A would turn B's ordinary move to the failed directory into a problem.
    described_ = false;
    reads_.countMembers(archiveName, count, status);
    // The line only adds the reason; the status itself still reaches the loop, which ends the run
    // on it.
    if (status != 0) change(headerFailure(reads_.catalogue(), archiveName));
  }

  void listMembers(std::string_view archiveName, std::vector<std::string>& names, int16_t& count,
                   int16_t& status) override {
    reads_.listMembers(archiveName, names, count, status);
    if (status != 0) change(headerFailure(reads_.catalogue(), archiveName));
  }

  std::string lastWalkNote() override { return reads_.lastWalkNote(); }

  std::vector<PassedOver> passedOverArchives(std::string_view pattern) override {
    return reads_.passedOverArchives(pattern);
  }

  std::optional<PassOverReason> archiveBeingWritten(std::string_view archiveName) override {
    return reads_.archiveBeingWritten(archiveName);
  }

  std::optional<DescriptionLines> extractDescription(const Settings& settings,
                                                     std::string_view archiveName,
                                                     ExtractionReport& report) override {
    // Set before the outcome is known, so an upload whose description cannot be extracted also
    // counts as described, and its move to the failed directory is a problem.
    described_ = true;
    auto lines = upload::lookAtDescription(lookup_, archiveName, room_, report);
    // The PKZIP line does not depend on the lines found. The form "2" shows as -#E, any other as
    // -E.
    if (!upload::pkzipToRun(lookup_, settings).empty()) {
      change(std::string("PKZIP ") + (settings.pkzipForm == "2" ? "-#E" : "-E") +
             " would run on it, adding the FILE_ID.DIZ PKUNZIP extracts");
    }
    return lines;
  }

  DestinationName nameInUploadDirectory(const Settings& settings,
                                        std::string_view archiveName) override {
    return reads_.nameInUploadDirectory(settings, archiveName);
  }

  bool fileListNamesArchive(const Settings& settings, std::string_view archiveName) override {
    return reads_.fileListNamesArchive(settings, archiveName);
  }

  // The order of the tests decides the answer: no lines means no entry and no loss, then a refusal
  // is a loss even if the entry already stands last, and only then is the end of the list
  // compared.
  FileListAppend writeFileListEntry(const Settings& settings, const ArchiveEntry& entry,
                                    const DescriptionLines& lines) override {
    if (lines.empty()) return {};
    // Status 0 means nothing stands in the way. A refusal of 5, say, is returned as notOpened with
    // status 5.
    if (const int refusal = fileListRefusal(lookup_, settings.fileListPath).status; refusal != 0) {
      // A full file system lets the list open; the write fails.
      return {
          .loss = refusal == dos::codes::diskFull ? EntryLoss::notWritten : EntryLoss::notOpened,
          .lossStatus = refusal};
    }
    if (upload::fileListEndsWithEntry(lookup_, settings, entry, lines))
      return {.alreadyLast = true};
    change("the file list would get this entry:");
    const std::string name = dos::trimTrailingBlanks(entry.name);
    const std::string date = upload::entryDate(settings, entry.date);
    for (const std::string& line :
         upload::buildEntryLines(settings, name, static_cast<uint32_t>(entry.size), date, lines))
      change("  " + dos::textForTerminal(dos::trimTrailingBlanks(line)));
    // Reported as appended though the list is untouched, because the loop must go on to the stamp
    // and the move, and withdrawFileListEntry goes by this flag.
    return {.appended = true};
  }

  void withdrawFileListEntry(const Settings&, const FileListAppend& append) override {
    // An entry that was already last, or never needed, was not added by this run and is not taken
    // out.
    if (append.appended) change("its entry would be taken out of the file list again");
  }

  void stampArchiveDate(const Settings& settings, std::string_view,
                        std::string_view archiveDate) override {
    const std::string date = upload::entryDate(settings, archiveDate);
    change("its date would be set to " + date);
  }

  // planMove settles the outcome, and the branches below only put it into words. A completed
  // outcome means the destination already holds the same bytes, so just the delete is left;
  // otherwise a copy is planned and checked for what would refuse it.
  MoveOutcome moveArchive(const Settings& settings, std::string_view archiveName,
                          MoveTarget moveTarget) override {
    const upload::MovePlan plan = upload::planMove(lookup_, settings, archiveName, moveTarget);
    // Left waiting, it is counted among the uploads that wait.
    if (plan.outcome == MoveOutcome::leftWaiting) return plan.outcome;
    const std::string into =
        plan.directory.empty() ? "the current directory" : shown(lookup_, plan.directory);
    if (plan.outcome == MoveOutcome::completed) {
      change(into + " holds its bytes already: it would be deleted here");
    } else if (const std::string refusal = plan.nameTaken
                                               ? "another file of that name appeared there"
                                               : copyRefusal(lookup_, plan.directory);
               !refusal.empty()) {
      change("the copy into " + into + " would fail: " + refusal);
      // Comes after the line is held, so the report has the reason for the copy failure that the
      // loop meets, just as in a real run.
      fatalError(plan.copyFailure);
    } else {
      change("it would be copied into " + into + " and deleted here");
    }
    // An upload without a description belongs in the failed directory, so only a described one
    // sent there is a problem.
    if (moveTarget == MoveTarget::failed && described_) report_.problemSeen();
    return plan.outcome;
  }

 private:
  // Said under the upload's own line, once the loop has given it.
  void change(std::string_view text) { report_.hold("    " + std::string(text)); }

  dos::EntryLookup& lookup_;
  RealSubsystemInterface reads_;  // asked for nothing that changes the board
  PreflightReport& report_;
  dos::WorkRoom room_;
  // Covers one upload at a time, from its count to its move.
  bool described_ = false;  // the upload in hand has a description read
};

}  // namespace

// The lookup and the report are kept by reference and must outlive the object returned.
std::unique_ptr<SubsystemInterface> checkSubsystems(dos::EntryLookup& lookup,
                                                    PreflightReport& report) {
  return std::make_unique<CheckSubsystemInterface>(lookup, report);
}

}  // namespace batch
