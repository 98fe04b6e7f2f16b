#pragma once
// kelpra --check: the batch loop runs on these subsystems. Every read is
// the real one (the scan, the catalogue, PKUNZIP in a private room, what
// the destinations hold); every change a run would make (creating the file
// list, an entry, a date stamp, PKZIP, a copy, a delete, the sweep of
// half-made copies) becomes a line of the report instead, and what the
// change would meet is read to answer as the real change would.

#include <string>

#include "batch/preflight_report.h"
#include "batch/subsystem_interface.h"
#include "dos/work_room.h"

namespace batch {

class CheckSubsystemInterface final : public SubsystemInterface {
 public:
  // `reads` answers the reads; nothing that changes the board is asked of it.
  CheckSubsystemInterface(SubsystemInterface& reads, PreflightReport& report)
      : reads_(reads), report_(report) {}

  // A described upload that would go to the failed directory or stay, or an
  // entry that would be lost.
  bool problems() const { return problems_; }

  std::string findOnPath(std::string_view fileName) override;
  Settings loadSettings(std::string_view configName) override;
  RunPreparation prepareRun(const Settings& settings, std::string_view configPath) override;
  int16_t scanArchives(std::string_view pattern, ArchiveTable& table) override;
  void countMembers(std::string_view archiveName, int16_t& count, int16_t& status) override;
  void listMembers(std::string_view archiveName, std::vector<std::string>& names, int16_t& count,
                   int16_t& status) override;
  std::string lastWalkNote() override;
  std::vector<PassedOver> passedOverArchives(std::string_view pattern) override;
  std::optional<PassOverReason> archiveBeingWritten(std::string_view archiveName) override;
  std::optional<DescriptionLines> extractDescription(const Settings& settings,
                                                     std::string_view archiveName,
                                                     ExtractionReport& report) override;
  DestinationName nameInUploadDirectory(const Settings& settings,
                                        std::string_view archiveName) override;
  FileListAppend writeFileListEntry(const Settings& settings, const ArchiveEntry& entry,
                                    const DescriptionLines& lines) override;
  void withdrawFileListEntry(const Settings& settings, const FileListAppend& append) override;
  void stampArchiveDate(const Settings& settings, std::string_view archiveName,
                        std::string_view archiveDate) override;
  MoveOutcome moveArchive(const Settings& settings, std::string_view archiveName,
                          MoveTarget moveTarget) override;

 private:
  void change(std::string_view text) { report_.say("    " + std::string(text)); }

  SubsystemInterface& reads_;
  PreflightReport& report_;
  dos::WorkRoom room_;
  bool described_ = false;  // the upload in hand has a description read
  bool problems_ = false;
};

}  // namespace batch
