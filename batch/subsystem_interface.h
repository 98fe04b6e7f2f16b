#pragma once
// The operations the batch loop calls in the other subsystems. The program
// uses RealSubsystemInterface; tests hand the loop their own.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "types/archive_entry.h"
#include "types/description_lines.h"
#include "types/extraction_report.h"
#include "types/file_list_append.h"
#include "types/move_target.h"
#include "types/passed_over.h"
#include "types/run_preparation.h"
#include "types/settings.h"

namespace batch {

class SubsystemInterface {
 public:
  virtual ~SubsystemInterface() = default;
  virtual std::string findOnPath(std::string_view fileName) = 0;
  virtual Settings loadSettings(std::string_view configName) = 0;
  // Makes the run's private room for the outside programs and clears the
  // destinations of copies a killed run left half made; says what is wrong
  // on the board. A failure stops the run before any upload.
  virtual RunPreparation prepareRun(const Settings& settings, std::string_view configPath) = 0;
  // Hands out the uploads' short aliases first: the destinations decide them.
  virtual int16_t scanArchives(const Settings& settings, std::string_view pattern,
                               ArchiveTable& table) = 0;
  virtual void countMembers(std::string_view archiveName, int16_t& count, int16_t& status) = 0;
  virtual void listMembers(std::string_view archiveName, std::vector<std::string>& names,
                           int16_t& count, int16_t& status) = 0;
  // Where the last count's walk stopped short of the archive's end, in the
  // record's words; "" when it reached the end.
  virtual std::string lastWalkNote() = 0;
  // Uploads matching `pattern` that the scan does not take (files with other
  // names, names no alias could be given to), for the run's record.
  virtual std::vector<PassedOver> passedOverArchives(std::string_view pattern) = 0;
  // Why the archive may still be being written (the run leaves it for a
  // later one), or has come to have other names; nullopt when it is finished.
  virtual std::optional<PassOverReason> archiveBeingWritten(std::string_view archiveName) = 0;
  virtual std::optional<DescriptionLines> extractDescription(const Settings& settings,
                                                             std::string_view archiveName,
                                                             ExtractionReport& report) = 0;
  // What the upload directory holds under the archive's name.
  virtual DestinationName nameInUploadDirectory(const Settings& settings,
                                                std::string_view archiveName) = 0;
  // Whether a line of the file list begins with the archive's name.
  virtual bool fileListNamesArchive(const Settings& settings, std::string_view archiveName) = 0;
  virtual FileListAppend writeFileListEntry(const Settings& settings, const ArchiveEntry& entry,
                                            const DescriptionLines& lines) = 0;
  // Takes back an append whose archive did not reach the upload directory.
  virtual void withdrawFileListEntry(const Settings& settings, const FileListAppend& append) = 0;
  virtual void stampArchiveDate(const Settings& settings, std::string_view archiveName,
                                std::string_view archiveDate) = 0;
  virtual MoveOutcome moveArchive(const Settings& settings, std::string_view archiveName,
                                  MoveTarget moveTarget) = 0;
};

}  // namespace batch
