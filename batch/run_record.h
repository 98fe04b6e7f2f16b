#pragma once
// The record of a run: one line for its start, one per upload (where it went
// and why), one for a fatal error and what caused it, and one for the two
// counters at the end. Each line is "kelpra: " and the text, after the local
// date and time and a blank unless the stream stamps lines itself (the
// journal). A record made without a stream writes nothing.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "types/archive_entry.h"
#include "types/error_code.h"
#include "types/extraction_report.h"
#include "types/file_list_append.h"
#include "types/move_target.h"
#include "types/passed_over.h"
#include "types/settings.h"

namespace batch {

// Why an upload goes to the failed directory.
enum class FailedReason { noDescriptionMember, notExtracted, nameTaken, unreadable };
struct FailedBecause {
  FailedReason reason;
  ExtractionReport extraction{};  // for notExtracted
  std::string walkNote{};         // for noDescriptionMember: where the walk stopped short
};

class RunRecord {
 public:
  // The local date and time of a line, ISO 8601.
  using Clock = std::function<std::string()>;

  RunRecord() = default;
  // Lines go to `out`, each stamped by `clock` (no stamp when it is empty)
  // and led by `lead`.
  RunRecord(std::ostream& out, Clock clock, std::string lead = "kelpra: ")
      : out_(&out), clock_(std::move(clock)), lead_(std::move(lead)) {}

  bool active() const { return out_ != nullptr; }

  // How the run ended, once it has: the fatal error, and the two counters.
  std::optional<ErrorCode> stoppedWith() const { return stoppedWith_; }
  int16_t filesMoved() const { return filesMoved_; }
  int16_t filesProcessed() const { return filesProcessed_; }
  // Entries the run wrote, and uploads it left in the current directory for
  // a later run, as its lines told them.
  int entriesWritten() const { return entriesWritten_; }
  int uploadsWaiting() const { return uploadsWaiting_; }

  // Called after every line but the start line, which waits for the first
  // of them: what another writer puts under a line (the check's changes)
  // then follows it.
  void afterEachLine(std::function<void()> hook) { afterLine_ = std::move(hook); }

  // One line of its own, outside a run's course.
  void note(std::string_view text);

  // The run's course, in the order the loop meets it.
  void startedWithoutConfiguration();
  void started(std::string_view configName, std::string_view foundPath);
  void configured(const Settings& settings);
  void passedOver(const PassedOver& upload);
  void beingWritten(const ArchiveEntry& entry, PassOverReason reason);
  void movedToUpload(const ArchiveEntry& entry, MoveOutcome outcome, std::size_t entryLines,
                     const FileListAppend& append);
  // A re-upload of a published file: the same bytes there, and the list
  // names it; deleted here, not listed again.
  void publishedAlready(const ArchiveEntry& entry);
  // A described upload whose entry did not reach the file list: it stays.
  void entryWaits(const ArchiveEntry& entry, std::size_t entryLines, const FileListAppend& append);
  void movedToFailed(const ArchiveEntry& entry, MoveOutcome outcome, const FailedBecause& why);
  void unreadableStays(const ArchiveEntry& entry);
  // PKUNZIP failed in a private room it could not write in.
  void staysForRoom(const ArchiveEntry& entry, const ExtractionReport& report);
  // `inHand` is the upload the run was handling, if any.
  void stopped(ErrorCode code, const ArchiveEntry* inHand);
  void finished(int16_t filesMoved, int16_t filesProcessed);

 private:
  std::ostream* out_ = nullptr;
  Clock clock_;
  std::string lead_ = "kelpra: ";
  std::function<void()> afterLine_;
  std::string pendingStart_;  // the start line, until there is more to say
  bool quiet_ = false;        // nothing to do and nothing said
  std::optional<ErrorCode> stoppedWith_;
  int16_t filesMoved_ = 0;
  int16_t filesProcessed_ = 0;
  int entriesWritten_ = 0;
  int uploadsWaiting_ = 0;
  std::string configPath_;
  bool configFound_ = false;
  Settings settings_;

  void write(std::string_view text);
};

// A text as the record shows it: control bytes, DEL and bytes from 0x80
// written as \xNN, so no host name can forge a line or drive a terminal.
std::string recordText(std::string_view text);

}  // namespace batch
