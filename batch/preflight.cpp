/*
 * Explains a configuration line by line, then plays a whole run through without changing anything.
 * runPreflight finds the configuration, hands it to explainConfiguration and then calls
 * runTheLoop, which drives the ordinary runBatch on checking subsystems. One PreflightReport
 * passes through all of it: say, problem and warning print at once, while held lines wait for
 * release(). A problem raised anywhere sticks in that report and turns the final status into
 * preflightProblems; a warning does not.
 */
#include "batch/preflight.h"

#include <memory>
#include <optional>
#include <sstream>
#include <string>

#include "batch/batch_run.h"
#include "batch/check_subsystem_interface.h"
#include "batch/path_search.h"
#include "batch/preflight_facts.h"
#include "batch/preflight_mounts.h"
#include "batch/preflight_report.h"
#include "batch/run_record.h"
#include "batch/settings_file.h"
#include "dos/current_directory.h"
#include "dos/exec.h"
#include "dos/file.h"
#include "dos/path.h"
#include "dos/screen.h"
#include "dos/terminal_text.h"
#include "dos/text.h"
#include "guards/board_user.h"
#include "guards/file_lock.h"
#include "guards/open_writers.h"
#include "guards/path_facts.h"
#include "types/error_code.h"
#include "upload/description.h"

namespace batch {

namespace {

// LF line ends are the reason for error 5 that nobody guesses.
void checkLineEnds(dos::EntryLookup& lookup, std::string_view configPath, PreflightReport& report) {
  // With no readable text there is nothing to count, so the failed read is the only finding about
  // line ends.
  std::string bytes;
  if (dos::readWholeFile(lookup, configPath, bytes) != 0) {
    report.problem("it cannot be read: a run reads every line as empty and stops with error 5");
    return;
  }
  // Text ends at the first 0x1A byte, so line feeds after it do not count. Without such a byte
  // find gives npos and substr keeps everything.
  bytes = bytes.substr(0, bytes.find('\x1a'));
  // Counts each LF that no CR precedes, a leading LF included. "A\r\nB\nC\r\n" gives 1 and ends in
  // the warning, as it also holds CRs; "A\nB\n" gives 2 with no CR at all and ends in the problem.
  std::size_t loneLineFeeds = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i)
    if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) ++loneLineFeeds;
  // An empty file, or one whose last line lacks its line end, also counts 0 and passes in silence.
  if (loneLineFeeds == 0) return;
  if (bytes.find('\r') == std::string::npos) {
    report.problem(
        "its lines end in LF alone (as nano and vi write them); a run reads the whole file as "
        "line 1 and stops with error 5. Give every line a CR LF end (unix2dos, or "
        "sed -i 's/$/\\r/').");
  } else {
    report.warning(std::to_string(loneLineFeeds) +
                   " LF without a CR before it: such a LF is part of its line, not a line end");
  }
}

// Judges first where the file found really lies, then how it was named. An absolute path that
// leads into the current directory is therefore still a problem, while a bare name found elsewhere
// on the search path earns only the warning.
void checkConfigLocation(dos::EntryLookup& lookup, std::string_view configName,
                         std::string_view configPath, PreflightReport& report) {
  if (dos::fileLeadsIntoCurrentDirectory(lookup, configPath)) {
    report.problem(
        "it was found in the current directory, where uploads arrive: an uploader could have "
        "placed it. Keep it outside the incoming directory and name it by an absolute path.");
  } else if (!dos::parseDosPath(configName).rooted) {
    report.warning(
        "the name is looked up in the current directory first, so an uploaded file of that name "
        "would be read instead: name the configuration by an absolute path");
  }
}

void checkFileList(dos::EntryLookup& lookup, std::string_view path, PreflightReport& report) {
  const ListRefusal refusal = fileListRefusal(lookup, path);
  const std::string line = "line 3: file list " + shown(lookup, path);
  const std::string waits = ": every described upload would wait in the incoming directory";
  switch (dos::pathFacts(lookup, path).kind) {
    case dos::PathKind::file:
      report.say(line + ", one entry appended per upload");
      break;
    case dos::PathKind::missing:
      // Status 0 for a missing list means its directory would take a new file, so creation is
      // promised only then.
      report.say(line + (refusal.status == 0 ? ", missing: a run creates it empty" : ", missing"));
      break;
    default:
      report.say(line);
  }
  if (refusal.status != 0) report.problem(refusal.why + waits);
  // The lock is looked at only when the list opens for reading; a missing or unreadable list skips
  // this test. A lock held elsewhere is a warning, as it may be gone by the time a run starts.
  dos::File list;
  if (dos::openForReading(lookup, path, list) == 0 && dos::lockedElsewhere(list)) {
    report.warning(
        "another run holds it locked now: a run waits up to 10 seconds for the lock, "
        "and past that leaves every described upload waiting in the incoming "
        "directory");
  }
}

// `code` is the error a failed copy into the directory stops the run with.
void checkDestination(dos::EntryLookup& lookup, int line, std::string_view what,
                      std::string_view directory, ErrorCode code, PreflightReport& report) {
  // `line` is only the number to print. The refusal is a phrase without a full stop, so the
  // sentence about the error can be joined to it.
  report.say("line " + std::to_string(line) + ": " + std::string(what) + " " +
             shown(lookup, directory));
  const std::string refusal = copyRefusal(lookup, directory);
  if (!refusal.empty()) {
    report.problem(refusal + ": a run stops with error " + std::to_string(code) + " (" +
                   std::string(errorMessage(code)) + ") at the first upload it moves there");
  }
}

// A PKZIP that cannot be used is a warning, since a run goes on without it; alone it leaves the
// exit status at preflightClean.
void checkPkzip(dos::EntryLookup& lookup, const Settings& settings, PreflightReport& report) {
  const std::string text = "line 6: PKZIP is " + quoted(settings.pkzipPath);
  if (const std::string found = upload::pkzipToRun(lookup, settings); !found.empty()) {
    report.say(text + ", found as " + dos::textForTerminal(dos::pathFacts(lookup, found).hostPath));
    return;
  }
  report.say(text);
  // pkzipToRun gives an empty name for both cases, so the location is asked again to tell a PKZIP
  // refused for where it lies from one not found.
  report.warning(dos::fileLeadsIntoCurrentDirectory(lookup, settings.pkzipPath)
                     ? "it leads into the current directory, where uploads arrive: a run never "
                       "runs a PKZIP from there and goes on without it"
                     : "not found: a run goes on without running PKZIP");
}

// Only the exact text "2" selects the form with output on the screen. Any other value, an empty
// line included, is explained as the form that discards it.
void explainForm(std::string_view line7, PreflightReport& report) {
  report.say("line 7: " + quoted(line7) +
             (line7 == "2" ? ": PKZIP started directly as PKZIP -#E NAME.ZIP FILE_ID.DIZ, its "
                             "output on the screen"
                           : ": PKZIP started directly as PKZIP -E NAME.ZIP FILE_ID.DIZ > NUL, its "
                             "output discarded (there is no command interpreter)"));
}

// Columns 1 to 78 lie on the line, both ends included. 78 gives "column 78"; 0, 79 and negative
// numbers give the "not written" text.
std::string columnText(int16_t column) {
  if (column < 1 || column > 78)
    return "column " + std::to_string(column) + ", outside the line: not written";
  return "column " + std::to_string(column);
}

// Each line shows the text as typed beside the value settingsFrom made of it, so a value read
// differently from what was meant can be seen.
void explainColumns(const Settings& settings, const ConfigLines& lines, PreflightReport& report) {
  report.say("line 9: " + quoted(lines[9]) + ": size in " + columnText(settings.sizeColumn));
  report.say("line 10: " + quoted(lines[10]) + ": date in " + columnText(settings.dateColumn));
  // 0 is tested before columnText sees it and reads as no mark at all. Other values off the line,
  // such as -1 or 79, get the "not written" text.
  report.say("line 11: " + quoted(lines[11]) +
             (settings.markColumn == 0
                  ? ": no continuation mark"
                  : ": continuation mark \"|\" in " + columnText(settings.markColumn)));
  report.say("line 12: " + quoted(lines[12]) + ": description in " +
             columnText(settings.descriptionColumn));
  report.say("line 13: " + quoted(lines[13]) +
             (settings.useTodaysDate ? ": entries and archives carry today's date"
                                     : ": entries and archives carry the archive's own date"));
}

// Unlike a missing PKZIP this is a problem, so it alone makes the preflight end with
// preflightProblems.
void checkPkunzip(dos::EntryLookup& lookup, PreflightReport& report) {
  const std::string found = dos::programLocation(lookup, "PKUNZIP");
  if (found.empty()) {
    report.say("PKUNZIP: not found");
    report.problem(
        "PKUNZIP is not on PATH (directories outside the current one): every described upload "
        "would go to the failed directory. Give cron or the service a PATH that holds it.");
  } else {
    report.say("PKUNZIP: found as " + dos::textForTerminal(found));
  }
}

// Who writes an upload still arriving: where it cannot be seen, uploads
// wait until their last write is 5 minutes old. How a run is given leases is
// the package's to say.
void checkWriterSight(dos::EntryLookup& lookup, PreflightReport& report) {
  // As the board's user sees them: root's check holds capabilities and reads
  // processes that a run of the user does not.
  const dos::BoardUser user = dos::boardUser();
  const dos::WriterSight sight = dos::writerSightFor(lookup, user, "");
  report.say("writers of uploads" + (user.standsInForRoot ? ", for a run as " + user.name : "") +
             ": seen " + sight.how);
  // Leases are of no help where the directory is not local (its own line).
  if (sight.through == dos::SeenThrough::nothing && dos::fileSystemOf(lookup, "").local) {
    // Given only when nothing shows the writers and the directory is local; with either part
    // untrue, the advice about leases would not apply.
    report.warning(
        "a run cannot tell whether an upload is still being written, so it waits until its "
        "last write is 5 minutes old: grant kelpra CAP_LEASE: the shipped kelpra@.service does "
        "it (AmbientCapabilities=CAP_LEASE); under cron, setcap cap_lease+ep /usr/bin/kelpra (or "
        "run kelpra as the FTP server's user)");
  }
}

// Root may write where the board's user cannot: the places are judged for
// the user a run is.
void explainBoardUser(PreflightReport& report) {
  const dos::BoardUser user = dos::boardUser();
  // An ordinary user is checked as himself and needs no explanation. What remains is root judged
  // as another user, or root judged as root.
  if (!user.standsInForRoot && user.uid != 0) return;
  const std::string incoming = dos::textForTerminal(dos::currentHostDirectory());
  if (user.standsInForRoot) {
    report.say(
        "checked as root, who may write where the board's user cannot: the incoming "
        "directory " +
        incoming + " belongs to " + user.name + ", so every place is judged as " + user.name +
        " (uid " + std::to_string(user.uid) + ", group " + user.group + ") would find it");
  } else {
    report.say("checked as root, who may write where other users cannot: the incoming directory " +
               incoming + " belongs to root, so every place is judged as root would find it");
  }
}

// What each line of the configuration means and what is wrong with it.
void explainConfiguration(dos::EntryLookup& lookup, std::string_view configName,
                          const std::string& configPath, PreflightReport& report) {
  // Both forms are shown: the path the search gave and the host path it stands for, which may
  // differ in spelling.
  report.say("configuration " + quoted(configName) + ", found as " +
             dos::textForTerminal(configPath) + " (" +
             dos::textForTerminal(dos::pathFacts(lookup, configPath).hostPath) + ")");
  checkConfigLocation(lookup, configName, configPath, report);
  checkLineEnds(lookup, configPath, report);
  // Said before the file list and the directories are judged, so that the reader knows for which
  // user their refusals hold.
  explainBoardUser(report);

  const ConfigLines lines = readConfigLines(lookup, configPath);
  report.say("line 1: " + quoted(lines[1]) + ": not used");
  report.say("line 2: " + quoted(lines[2]) + ": not used");
  if (lines[3].empty()) {
    report.say("line 3: empty");
    report.problem("the file list is required: a run stops with error 5");
    return;
  }
  checkFileList(lookup, lines[3], report);
  checkFileListMount(lookup, lines[3], report);
  checkDestination(lookup, 4, "upload directory", lines[4], errors::uploadCopyFailed, report);
  checkDestination(lookup, 5, "failed directory", lines[5], errors::failedCopyFailed, report);
  if (lines[6].empty()) {
    report.say("line 6: empty");
    report.problem("the PKZIP directory is required: a run stops with error 7");
    return;
  }
  const Settings settings = settingsFrom(lines);
  checkPkzip(lookup, settings, report);
  explainForm(lines[7], report);
  report.say("line 8: " + quoted(lines[8]) + ": not used");
  explainColumns(settings, lines, report);
  checkPkunzip(lookup, report);
  checkWriterSight(lookup, report);
  checkIncomingMount(lookup, report);
}

// What the run's record told: entries written and uploads left waiting.
std::string entriesAndWaits(const RunRecord& lines) {
  // 1 entry and 0 waiting give "1 entry written, none left waiting in the current directory"; 3
  // and 2 give "3 entries written, 2 uploads left waiting in the current directory".
  const int entries = lines.entriesWritten();
  const int waiting = lines.uploadsWaiting();
  return std::to_string(entries) + (entries == 1 ? " entry" : " entries") + " written, " +
         (waiting == 0 ? std::string("none")
                       : std::to_string(waiting) + (waiting == 1 ? " upload" : " uploads")) +
         " left waiting in the current directory";
}

// The same, after the uploads moved, for a run that went to its end.
std::string tally(const RunRecord& lines) {
  // The noun follows the number processed, not the number moved: "0 of 1 upload", "1 of 2
  // uploads".
  return std::to_string(lines.filesMoved()) + " of " + std::to_string(lines.filesProcessed()) +
         (lines.filesProcessed() == 1 ? " upload" : " uploads") + " to the upload directory, " +
         entriesAndWaits(lines);
}

// The batch loop itself, on subsystems that read as a run reads and report
// each change a run would make; its record shows each upload's fate, and
// the changes follow the line they belong to.
int runTheLoop(dos::EntryLookup& lookup, std::string_view configTail, PreflightReport& report) {
  report.say("what a run would do, in its own words:");
  // The subsystems and the record below write through the same report, so predicted changes and
  // the run's own lines come out in one stream.
  const std::unique_ptr<SubsystemInterface> check = checkSubsystems(lookup, report);
  RunRecord lines(report.stream(), {}, "  ");
  // A change is held while the loop works on an upload and printed once the record has written its
  // line. Without this call the held changes would all pile up at the end.
  lines.afterEachLine([&report] { report.release(); });
  std::ostringstream errorExit;  // the lines a run's error exit prints
  dos::Screen screen(25);
  runBatch(configTail, screen, errorExit, *check, lines);
  // Prints what was held after the record's last line, before the result is stated.
  report.release();
  // Empty when the run went to its end; an empty optional equals no error code, so such a run
  // passes the next test.
  const std::optional<ErrorCode> stopped = lines.stoppedWith();
  // Handled ahead of the other stops because having no uploads is no fault of the configuration.
  // Only problems already reported can then make the status preflightProblems.
  if (stopped == errors::noZipFiles) {
    report.say("result: no \"*.zip\" upload waits: a run would end with error 2 (" +
               std::string(errorMessage(errors::noZipFiles)) + "), which is harmless");
    return report.problems() ? preflightProblems : preflightClean;
  }
  // Goes through only where nothing would be stopped, lost or left waiting.
  const bool through = !stopped && !report.problems() && lines.uploadsWaiting() == 0;
  // A stopped run is told without the count of moved uploads. The last branch takes a run that
  // reached its end but met a problem or left uploads waiting: with 3 of 3 moved and one problem
  // reported, the status is still preflightProblems.
  if (stopped) {
    report.say("result: a run would stop with error " + std::to_string(*stopped) + " (" +
               std::string(errorMessage(*stopped)) + "), after " + entriesAndWaits(lines));
  } else if (through) {
    report.say("result: a run would go through: " + tally(lines));
  } else {
    report.say("result: a run would not go through as it should: " + tally(lines));
  }
  return through ? preflightClean : preflightProblems;
}

}  // namespace

int runPreflight(dos::EntryLookup& lookup, std::string_view configTail, std::ostream& out,
                 std::ostream& err) {
  const std::string configName = dos::trimBlanks(configTail);
  // A tail of blanks alone counts as no name. The message goes to `err`, and `out` stays empty.
  if (configName.empty()) {
    err << "kelpra: --check needs the configuration file's name\n";
    return preflightUsage;
  }
  PreflightReport report(out);
  const std::string configPath = findOnPath(lookup, configName);
  if (configPath.empty()) {
    report.say("configuration " + quoted(configName) + ": not found");
    report.problem(
        "not found in the current directory or along PATH (a name without a \".\" is tried "
        "only as .COM, .EXE and .BAT): a run stops with error 5");
  } else {
    explainConfiguration(lookup, configName, configPath, report);
  }
  // The loop runs even when the configuration was not found or its explanation broke off, so the
  // report still ends with a result. It gets the tail as given, not the path found, so that the
  // run does its own search.
  return runTheLoop(lookup, configTail, report);
}

}  // namespace batch
