/*
 * Foretells what becomes of the uploads by reading what a run would read and writing a line for
 * each. predictUploads builds one Prediction, whose run() scans the current directory and passes
 * the entries to predict() in table order. predict() ends in one of three ways: the upload moves,
 * it goes through toFailed(), or stop() records the error and returns false, which ends the loop.
 * The counters and the stop details kept along the way become the summary in the returned outcome.
 */
#include "batch/preflight_uploads.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "archives/program_catalogue.h"
#include "batch/description_member.h"
#include "batch/preflight_facts.h"
#include "batch/run_record.h"
#include "dos/clock.h"
#include "dos/terminal_text.h"
#include "dos/text.h"
#include "dos/work_room.h"
#include "types/description_lines.h"
#include "types/error_code.h"
#include "upload/description.h"
#include "upload/destination_name.h"
#include "upload/entry_date.h"
#include "upload/entry_lines.h"

namespace batch {
namespace {

// The reason the first member header fails, from the catalogue's own walk.
std::string headerFailure(std::string_view archiveName) {
  archives::Catalogue& catalogue = archives::programCatalogue();
  archives::WalkStatus status = 0;
  catalogue.openArchive(archiveName, "*.*", status);
  // Closed before the status is judged, so none of the returns below leaves the archive open.
  catalogue.closeArchive();
  if (status == archives::walkStatus::noMember) {
    return "its first member header, at byte 1, is not a ZIP member header, or it has no member "
           "(walk status 9999)";
  }
  if (status == archives::walkStatus::notOpen) {
    return "its first directory entry lies beyond the end of the file (walk status -1)";
  }
  return "it could not be opened (DOS error " + std::to_string(status) + ")";
}

// Serves one prediction: the counters start at zero and are not reset. It keeps references to the
// settings, subsystems and report, which must outlive it.
class Prediction {
 public:
  Prediction(const Settings& settings, SubsystemInterface& subsystems, PreflightReport& report)
      : settings_(settings),
        subsystems_(subsystems),
        report_(report),
        uploadUsable_(copyRefusal(settings.uploadDir).empty()),
        failedUsable_(copyRefusal(settings.failedDir).empty()) {
    std::string failure;
    room_ = dos::WorkRoom::make({"", settings.uploadDir, settings.failedDir}, failure);
    // A constructor cannot give an outcome, so the failure is only reported here, and run() tests
    // the room again before it looks at an upload.
    if (!room_.isOpen()) {
      report_.problem(failure + ": a run stops before the first upload");
    }
  }

  UploadsOutcome run() {
    ArchiveTable table;
    const int16_t count = subsystems_.scanArchives("*.zip", table);
    for (const PassedOver& upload : subsystems_.passedOverArchives("*.zip")) {
      report_.say(recordText(upload.hostName) + ": passed over, " +
                  std::string(passOverText(upload.reason)));
    }
    // Comes after the passed-over lines, which need no room, and before the count, so a missing
    // room is told even when no upload waits.
    if (!room_.isOpen()) return {true, "a run would stop before the first upload, nothing done"};
    if (count <= 0) {
      return {false, "no \"*.zip\" upload waits: a run would end with error 2 (" +
                         std::string(errorMessage(errors::noZipFiles)) + "), which is harmless"};
    }
    report_.say(std::to_string(count) +
                " upload(s) in the current directory, in the order a run "
                "takes them:");
    // Keeps the index inside the table should the count be larger than the table.
    const std::size_t last = std::min(table.size(), static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < last; ++i) {
      if (!predict(table[i])) {
        // With 5 uploads and a stop at the second, i is 1 and 5 - 1 - 1 = 3 stay behind. A stop at
        // the last gives 0 and no line.
        const std::size_t after = last - i - 1;
        if (after > 0) {
          report_.say("  the " + std::to_string(after) +
                      " upload(s) after it would stay in the current directory");
        }
        return {true, "a run would stop with error " + std::to_string(stoppedWith_) + " at " +
                          dos::textForTerminal(stoppedAt_)};
      }
    }
    std::string summary = "a run would go through: " + std::to_string(moved_) + " of " +
                          std::to_string(processed_) + " upload(s) to the upload directory";
    if (describedFailed_ > 0) {
      summary +=
          ", " + std::to_string(describedFailed_) + " described upload(s) to the failed directory";
    }
    // The first field is true when the prediction is bad: here for described uploads that did not
    // reach the upload directory, above for a stop.
    return {describedFailed_ > 0, summary};
  }

 private:
  // False when the run would stop at this upload.
  bool predict(const ArchiveEntry& entry) {
    const std::string name = dos::trimTrailingBlanks(entry.name);
    const std::string heading =
        dos::textForTerminal(name) + ", " + std::to_string(entry.size) + " bytes: ";
    // An upload still being written is left out of both counters, so the summary does not mention
    // it.
    if (const auto waiting = subsystems_.archiveBeingWritten(name)) {
      report_.say(heading + "passed over, " + std::string(passOverText(*waiting)));
      return true;
    }
    int16_t memberCount = 0;
    int16_t status = 0;
    subsystems_.countMembers(name, memberCount, status);
    // A negative count would turn into a huge size in the cast, so it is raised to 0 first.
    std::vector<std::string> names(static_cast<std::size_t>(std::max<int16_t>(memberCount, 0)));
    if (status == 0) subsystems_.listMembers(name, names, memberCount, status);
    if (status != 0) {
      // The wording tells where the upload ends up, but the run stops with the read error in
      // either case.
      const std::string moved = intoFailed(name);
      return stop(name, heading + moved, errors::zipReadError, headerFailure(name));
    }

    if (!hasDescriptionMember(names, memberCount))
      return toFailed(name, heading, "no FILE_ID.DIZ member", false);

    ExtractionReport why;
    const std::optional<DescriptionLines> lines = upload::lookAtDescription(name, room_, why);
    // No value means the extraction failed, which leads to the failed directory. An empty list is
    // a success and is handled further down, as a move without an entry.
    if (!lines) {
      return toFailed(name, heading, "FILE_ID.DIZ member not extracted: " + extractionReason(why),
                      true);
    }
    // Asked before the directory's usability, so a clash of names sends the upload to the failed
    // directory even where a copy would be refused.
    switch (upload::nameInDestination(settings_.uploadDir, name)) {
      case DestinationName::otherBytes:
        return toFailed(name, heading,
                        "the upload directory holds another file of that name, which is never "
                        "replaced; no entry",
                        true);
      case DestinationName::sameBytes:
        report_.say(heading +
                    "the upload directory holds its bytes already: a run completes "
                    "the move and deletes it here");
        break;
      case DestinationName::free:
        break;
    }
    if (!uploadUsable_) {
      return stop(name, heading, errors::uploadCopyFailed,
                  "the upload directory does not take the copy (see line 4)");
    }
    // Counted only once nothing can stop the run at this upload; both counters rise together here,
    // while toFailed() raises processed_ alone.
    ++processed_;
    ++moved_;
    if (lines->empty()) {
      report_.say(heading + "to the upload directory, empty description, no entry");
      return true;
    }
    report_.say(heading + "to the upload directory with this entry of " +
                std::to_string(lines->size()) + (lines->size() == 1 ? " line:" : " lines:"));
    const std::string date = settings_.useTodaysDate ? upload::dateText(dos::today()) : entry.date;
    for (const std::string& line : upload::buildEntryLines(
             settings_, name, static_cast<uint32_t>(entry.size), date, *lines)) {
      report_.say("    " + dos::textForTerminal(dos::trimTrailingBlanks(line)));
    }
    return true;
  }

  // What a run's move of an unreadable upload into the failed directory
  // does, before error 3 stops it.
  std::string intoFailed(const std::string& name) {
    if (!failedUsable_) return "stays in the current directory (see line 5), then ";
    switch (upload::nameInDestination(settings_.failedDir, name)) {
      case DestinationName::otherBytes:
        return "stays in the current directory (the failed directory holds another file of that "
               "name), then ";
      default:
        return "to the failed directory, then ";
    }
  }

  bool toFailed(const std::string& name, const std::string& heading, const std::string& why,
                bool described) {
    const DestinationName there = upload::nameInDestination(settings_.failedDir, name);
    // A clash of names leaves the upload where it is and the run goes on, so an unusable directory
    // stops the run only when a copy would really be tried.
    if (!failedUsable_ && there != DestinationName::otherBytes) {
      return stop(name, heading, errors::failedCopyFailed,
                  why + ", and the failed directory does not take the copy (see line 5)");
    }
    ++processed_;
    if (there == DestinationName::otherBytes) {
      ++describedFailed_;
      report_.problem(heading + "stays in the current directory: bound for the failed directory (" +
                      why + "), which holds another file of that name, never replaced");
      return true;
    }
    // An upload without a description belongs in the failed directory, so only a described one
    // makes a problem.
    if (described) {
      ++describedFailed_;
      report_.problem(heading + "to the failed directory, " + why);
    } else {
      report_.say(heading + "to the failed directory, " + why);
    }
    return true;
  }

  // Returns false so that predict() and toFailed() can pass it straight on. The code and name are
  // kept for the outcome run() builds, which is what marks the prediction as bad.
  bool stop(const std::string& name, const std::string& heading, ErrorCode code,
            const std::string& why) {
    report_.say(heading + "stops the run with error " + std::to_string(code) + " (" +
                std::string(errorMessage(code)) + "): " + why);
    stoppedWith_ = code;
    stoppedAt_ = name;
    return false;
  }

  const Settings& settings_;
  SubsystemInterface& subsystems_;
  PreflightReport& report_;
  // Both flags are worked out once in the constructor and hold for the whole prediction.
  bool uploadUsable_;
  bool failedUsable_;
  dos::WorkRoom room_;
  int processed_ = 0;
  int moved_ = 0;
  int describedFailed_ = 0;
  ErrorCode stoppedWith_ = 0;
  std::string stoppedAt_;
};

}  // namespace

UploadsOutcome predictUploads(const Settings& settings, SubsystemInterface& subsystems,
                              PreflightReport& report) {
  // The temporary lives until run() has returned, so its room stays open for all the uploads and
  // is released with it.
  return Prediction(settings, subsystems, report).run();
}

}  // namespace batch
