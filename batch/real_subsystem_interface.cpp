/*
 * Carries out the steps of a real run by passing each to the function that does the work, with the
 * shared lookup_ added. Besides that it keeps state between calls, which makes their order matter.
 * prepareRun opens the room that extractDescription works in, scanArchives collects names that
 * passedOverArchives later adds, and the catalogue remembers how its last walk ended for
 * lastWalkNote.
 */
#include "batch/real_subsystem_interface.h"

#include "batch/path_search.h"
#include "batch/run_notes.h"
#include "batch/settings_file.h"
#include "guards/staged_file.h"
#include "upload/description.h"
#include "upload/destination_name.h"
#include "upload/file_list.h"
#include "upload/file_list_names.h"
#include "upload/move.h"
#include "upload/move_writers.h"
#include "upload/scan.h"
#include "upload/scan_passed_over.h"

namespace batch {

std::string RealSubsystemInterface::findOnPath(std::string_view fileName) {
  // The batch:: prefix is needed: inside the class the bare name means this method and hides the
  // free function. The same holds for the other methods that share a name with what they call.
  return batch::findOnPath(lookup_, fileName);
}

Settings RealSubsystemInterface::loadSettings(std::string_view configName) {
  return batch::loadSettings(lookup_, configName);
}

RunPreparation RealSubsystemInterface::prepareRun(const Settings& settings,
                                                  std::string_view configPath) {
  RunPreparation preparation;
  // make receives preparation.failure to fill in, so the early return below hands the caller the
  // reason along with empty notes.
  room_ = dos::WorkRoom::make(lookup_, {"", settings.uploadDir, settings.failedDir},
                              preparation.failure, dos::WorkRoom::KilledRooms::removed);
  if (!room_.isOpen()) return preparation;
  // Leftover staged files are swept from both destinations only once the room is open; a run that
  // cannot start leaves them alone.
  dos::sweepStagedFiles(lookup_, settings.uploadDir);
  dos::sweepStagedFiles(lookup_, settings.failedDir);
  preparation.notes = runNotes(lookup_, settings, configPath);
  return preparation;
}

int16_t RealSubsystemInterface::scanArchives(const Settings& settings, std::string_view pattern,
                                             ArchiveTable& table) {
  // Cleared first so that a second scan does not report names from an earlier one.
  withOtherNames_.clear();
  return upload::scanArchives(lookup_, settings, pattern, table, &withOtherNames_);
}

void RealSubsystemInterface::countMembers(std::string_view archiveName, int16_t& count,
                                          int16_t& status) {
  catalogue_.countMembers(archiveName, count, status);
}

void RealSubsystemInterface::listMembers(std::string_view archiveName,
                                         std::vector<std::string>& names, int16_t& count,
                                         int16_t& status) {
  catalogue_.listMembers(archiveName, names, count, status);
}

std::string RealSubsystemInterface::lastWalkNote() {
  // Speaks of the catalogue's latest walk only, so it has to be asked before another archive is
  // counted or listed.
  return archives::walkEndText(catalogue_.lastWalkEnd());
}

std::vector<PassedOver> RealSubsystemInterface::passedOverArchives(std::string_view pattern) {
  // Joins two sources: archives found by a fresh look at the directory, then those the last
  // scanArchives set aside. Called before a scan, it would lack the second part.
  std::vector<PassedOver> passedOver = upload::passedOverArchives(lookup_, pattern);
  passedOver.insert(passedOver.end(), withOtherNames_.begin(), withOtherNames_.end());
  return passedOver;
}

std::optional<PassOverReason> RealSubsystemInterface::archiveBeingWritten(
    std::string_view archiveName) {
  return upload::archiveBeingWritten(lookup_, archiveName);
}

std::optional<DescriptionLines> RealSubsystemInterface::extractDescription(
    const Settings& settings, std::string_view archiveName, ExtractionReport& report) {
  // Needs the room prepareRun opened, so it must not be called after a preparation that failed.
  return upload::extractDescription(lookup_, settings, archiveName, room_, report);
}

DestinationName RealSubsystemInterface::nameInUploadDirectory(const Settings& settings,
                                                              std::string_view archiveName) {
  // Looks in the upload directory only; names in the failed directory play no part.
  return upload::nameInDestination(lookup_, settings.uploadDir, archiveName);
}

bool RealSubsystemInterface::fileListNamesArchive(const Settings& settings,
                                                  std::string_view archiveName) {
  return upload::fileListNamesArchive(lookup_, settings, archiveName);
}

FileListAppend RealSubsystemInterface::writeFileListEntry(const Settings& settings,
                                                          const ArchiveEntry& entry,
                                                          const DescriptionLines& lines) {
  return upload::writeFileListEntry(lookup_, settings, entry, lines);
}

void RealSubsystemInterface::withdrawFileListEntry(const Settings& settings,
                                                   const FileListAppend& append) {
  // `append` is what writeFileListEntry returned for the entry, so the caller has to keep it until
  // the entry can no longer be withdrawn.
  upload::withdrawFileListEntry(lookup_, settings, append);
}

void RealSubsystemInterface::stampArchiveDate(const Settings& settings,
                                              std::string_view archiveName,
                                              std::string_view archiveDate) {
  upload::stampArchiveDate(lookup_, settings, archiveName, archiveDate);
}

MoveOutcome RealSubsystemInterface::moveArchive(const Settings& settings,
                                                std::string_view archiveName,
                                                MoveTarget moveTarget) {
  return upload::moveArchive(lookup_, settings, archiveName, moveTarget);
}

}  // namespace batch
