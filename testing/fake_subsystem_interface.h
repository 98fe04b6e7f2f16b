#pragma once
// Test support: the other subsystems played by a recording stand-in, so the
// batch loop runs on archives that exist only in memory.

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "batch/subsystem_interface.h"
#include "dos/screen.h"
#include "dos/text.h"
#include "types/error_code.h"

namespace batch::testing {

struct FakeArchive {
  std::string name;
  std::vector<std::string> members;
  bool descriptionExtracted = true;  // FILE_ID.DIZ there after the extraction
  ErrorCode moveFails = 0;           // the move raises this code
  int16_t countStatus = 0;
  bool beingWritten = false;  // another process still writes it
  ExtractionReport report{};  // what the extraction tells about itself
  std::size_t descriptionLines = 1;
  DestinationName inUploadDirectory = DestinationName::free;
  MoveOutcome moveOutcome = MoveOutcome::moved;
  PassOverReason waiting = PassOverReason::beingWritten;
  FileListAppend append{.appended = true};  // what its entry's append reports
  std::string walkNote{};                   // where its count's walk stopped short
  bool listed = false;                      // a line of the file list begins with its name
  std::string hostName{};                   // its own name, where `name` is its alias
};

// The other subsystems, played by a recording stand-in.
class FakeSubsystemInterface : public SubsystemInterface {
 public:
  std::vector<FakeArchive> archives;
  // One text per logged call, such as "count A.ZIP". The path search, the walk note, the
  // passed-over list, the being-written check and the upload-directory check add nothing here.
  std::vector<std::string> calls;
  std::string configSearched;
  std::map<std::string, std::vector<uint8_t>> marksAtMove;  // step marks when moved
  // Not owned. Must be set before the first moveArchive(), which reads from it without a check.
  dos::Screen* screen = nullptr;
  // The distinct sizes of the name tables given to listMembers(); a repeated size shows once.
  std::set<std::size_t> tableSizes;
  bool configFound = true;
  std::string unprepared;  // prepareRun's answer

  std::string findOnPath(std::string_view fileName) override {
    configSearched = fileName;
    return configFound ? "FOUND\\" + std::string(fileName) : "";
  }
  Settings loadSettings(std::string_view configName) override {
    calls.push_back("loadSettings " + std::string(configName));
    if (configName.empty()) fatalError(errors::noFileListPath);
    return Settings{};
  }
  std::vector<std::string> notes;  // prepareRun's notes
  RunPreparation prepareRun(const Settings&, std::string_view) override {
    calls.push_back("prepare");
    return {unprepared, notes};
  }
  int16_t scanArchives(const Settings&, std::string_view pattern, ArchiveTable& table) override {
    calls.push_back("scan " + std::string(pattern));
    for (const FakeArchive& archive : archives)
      table.push_back({dos::padRight(archive.name, 12), 1000, "03-05-93", archive.hostName});
    return static_cast<int16_t>(table.size());
  }
  const FakeArchive& archive(std::string_view name) const {
    for (const FakeArchive& a : archives)
      if (a.name == name) return a;
    throw std::runtime_error("no such archive");
  }
  void countMembers(std::string_view name, int16_t& count, int16_t& status) override {
    calls.push_back("count " + std::string(name));
    lastCounted = name;
    count = static_cast<int16_t>(archive(name).members.size());
    status = archive(name).countStatus;
  }
  void listMembers(std::string_view name, std::vector<std::string>& names, int16_t& count,
                   int16_t& status) override {
    calls.push_back("list " + std::string(name));
    tableSizes.insert(names.size());
    EXPECT_EQ(names.size(), static_cast<std::size_t>(count));
    const auto& members = archive(name).members;
    for (std::size_t i = 0; i < names.size(); ++i) names[i] = dos::padRight(members[i], 12);
    status = 0;
  }
  std::string lastCounted;
  std::string lastWalkNote() override { return archive(lastCounted).walkNote; }
  std::vector<PassedOver> passedOver;
  std::vector<PassedOver> passedOverArchives(std::string_view) override { return passedOver; }
  std::optional<PassOverReason> archiveBeingWritten(std::string_view name) override {
    if (!archive(name).beingWritten) return std::nullopt;
    return archive(name).waiting;
  }
  std::optional<DescriptionLines> extractDescription(const Settings&, std::string_view name,
                                                     ExtractionReport& report) override {
    calls.push_back("extract " + std::string(name));
    report = archive(name).report;
    if (!archive(name).descriptionExtracted) return std::nullopt;
    DescriptionLines lines;
    for (std::size_t i = 0; i < archive(name).descriptionLines; ++i) lines.append("A description");
    return lines;
  }
  DestinationName nameInUploadDirectory(const Settings&, std::string_view name) override {
    return archive(name).inUploadDirectory;
  }
  bool fileListNamesArchive(const Settings&, std::string_view name) override {
    return archive(name).listed;
  }
  FileListAppend writeFileListEntry(const Settings&, const ArchiveEntry& entry,
                                    const DescriptionLines&) override {
    calls.push_back("entry " + dos::trimTrailingBlanks(entry.name));
    return archive(dos::trimTrailingBlanks(entry.name)).append;
  }
  void withdrawFileListEntry(const Settings&, const FileListAppend& append) override {
    calls.push_back(append.appended ? "withdraw entry" : "withdraw nothing");
  }
  void stampArchiveDate(const Settings&, std::string_view name, std::string_view date) override {
    calls.push_back("stamp " + std::string(name) + " " + std::string(date));
  }
  MoveOutcome moveArchive(const Settings&, std::string_view name, MoveTarget target) override {
    calls.push_back("move " + std::string(name) + " " + std::to_string(static_cast<int>(target)));
    std::vector<uint8_t>& marks = marksAtMove[std::string(name)];
    for (int row = 6; row <= 9; ++row) marks.push_back(screen->attributeAt(row, 3));
    if (archive(name).moveFails != 0) fatalError(archive(name).moveFails);
    return archive(name).moveOutcome;
  }
};

}  // namespace batch::testing
