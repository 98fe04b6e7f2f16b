/*
 * Adapts the batch run's abstract subsystem calls to the objects held here: a name lookup supplied
 * from outside, a DOS file layer, an archive catalogue built on that layer, and a work room.
 * Results come back as return values, or through reference parameters where a call yields a count,
 * a status or a report as well. The work room and the list of archives left out by the scan last
 * as long as this object, so the calls of one run belong on one instance.
 */
#pragma once

#include "archives/catalogue.h"
#include "batch/subsystem_interface.h"
#include "guards/work_room.h"
#include "names/entry_lookup.h"

namespace batch {

// The other subsystems as the program runs them.
class RealSubsystemInterface final : public SubsystemInterface {
 public:
  // Members are initialised in the order they are declared, whatever order is written here, so
  // files_ must stay declared above catalogue_, which is built from it.
  explicit RealSubsystemInterface(dos::EntryLookup& lookup)
      : lookup_(lookup), files_(lookup), catalogue_(files_) {}
  std::string findOnPath(std::string_view fileName) override;
  Settings loadSettings(std::string_view configName) override;
  RunPreparation prepareRun(const Settings& settings, std::string_view configPath) override;
  int16_t scanArchives(const Settings& settings, std::string_view pattern,
                       ArchiveTable& table) override;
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
  bool fileListNamesArchive(const Settings& settings, std::string_view archiveName) override;
  FileListAppend writeFileListEntry(const Settings& settings, const ArchiveEntry& entry,
                                    const DescriptionLines& lines) override;
  void withdrawFileListEntry(const Settings& settings, const FileListAppend& append) override;
  void stampArchiveDate(const Settings& settings, std::string_view archiveName,
                        std::string_view archiveDate) override;
  MoveOutcome moveArchive(const Settings& settings, std::string_view archiveName,
                          MoveTarget moveTarget) override;
  // The walks of the counts and listings, for a check that asks why one failed.
  archives::Catalogue& catalogue() { return catalogue_; }

 private:
  // Held by reference: the caller owns the lookup and must keep it alive for longer than this
  // object.
  dos::EntryLookup& lookup_;
  archives::DosFiles files_;
  archives::Catalogue catalogue_;
  dos::WorkRoom room_;                      // the run's, removed with these subsystems
  std::vector<PassedOver> withOtherNames_;  // what the scan left out for its other names
};

}  // namespace batch
