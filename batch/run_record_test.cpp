/*
 * Drives batch runs against fake subsystems and compares the lines of the record word for word. A
 * small fixture wires the fake, a screen, an output stream and a record with a fixed clock
 * together, runs the batch, and strips the stamp after checking it. Each batch test scripts what
 * the fake reports for its archives and lets the real loop turn that into record calls, so a
 * change of wording or of order shows up here. The last test writes to a record directly, without
 * a batch.
 */
#include "batch/run_record.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "batch/batch_run.h"
#include "testing/fake_subsystem_interface.h"

namespace {

using batch::testing::FakeArchive;
using batch::testing::FakeSubsystemInterface;

// The fixed clock's text plus the blank that the record puts after it; it has to match the clock
// in RecordedRun.
constexpr const char* stamp = "2026-01-02T03:04:05 ";

// One run with its surroundings. recordStream is declared before record because the record keeps a
// pointer to it.
struct RecordedRun {
  FakeSubsystemInterface subsystems;
  dos::Screen screen{25};
  std::ostringstream out;
  std::ostringstream recordStream;
  batch::RunRecord record{recordStream, [] { return std::string("2026-01-02T03:04:05"); }};

  // The fake points at this object's own screen, so a copy of a RecordedRun would still refer to
  // the screen of the first one.
  RecordedRun() { subsystems.screen = &screen; }
  // Runs the batch with the given command tail and returns the record's lines without their
  // stamps. The stream is not cleared, so a second call on the same object would return the
  // earlier lines again; the tests make a new object for each run.
  std::vector<std::string> operator()(std::string_view tail) {
    batch::runBatch(tail, screen, out, subsystems, record);
    std::vector<std::string> lines;
    std::istringstream text(recordStream.str());
    for (std::string line; std::getline(text, line);) {
      // rfind with position 0 can match only at the start of the line, which makes this a test for
      // the prefix.
      EXPECT_EQ(line.rfind(stamp, 0), 0u) << line;
      lines.push_back(line.substr(std::string_view(stamp).size()));
    }
    return lines;
  }
};

// Builds the report that the fake hands back for an extraction; the status matters only to notes
// whose wording shows it.
ExtractionReport noted(ExtractionNote note, int status = 0) {
  ExtractionReport report;
  report.note = note;
  report.exitStatus = status;
  return report;
}

// Each archive below differs in what the fake says about it, and its expected line shows which
// branch of the record that leads to.
TEST(RunRecord, EveryOutcomeOfAMixedBatchHasItsLine) {
  RecordedRun run;
  FakeArchive notFound{"D.ZIP", {"FILE_ID.DIZ"}, false};
  notFound.report = noted(ExtractionNote::pkunzipNotFound);
  FakeArchive tooLarge{"E.ZIP", {"FILE_ID.DIZ"}, false};
  // Status 3 brings the remark on the 1 MiB limit, while status 9 on F.ZIP below must come without
  // it.
  tooLarge.report = noted(ExtractionNote::pkunzipFailed, 3);
  FakeArchive failedRun{"F.ZIP", {"FILE_ID.DIZ"}, false};
  failedRun.report = noted(ExtractionNote::pkunzipFailed, 9);
  FakeArchive leftNothing{"G.ZIP", {"FILE_ID.DIZ"}, false};
  leftNothing.report = noted(ExtractionNote::notExtracted);
  FakeArchive nameTaken{"H.ZIP", {"FILE_ID.DIZ"}};
  // The archive has a description, yet the name is taken by a file with other bytes, so it goes to
  // the failed directory and gets no entry.
  nameTaken.inUploadDirectory = DestinationName::otherBytes;
  FakeArchive completed{"J.ZIP", {"FILE_ID.DIZ"}};
  // The move was completed over the same bytes, but the file list does not name the archive, so
  // unlike Q.ZIP below it still gets an entry.
  completed.moveOutcome = MoveOutcome::completed;
  FakeArchive waitsForSysop{"K.ZIP", {"README.TXT"}};
  // Without a description it is bound for the failed directory, and leftWaiting makes it stay
  // where it is.
  waitsForSysop.moveOutcome = MoveOutcome::leftWaiting;
  FakeArchive entryLost{"L.ZIP", {"FILE_ID.DIZ"}};
  // Status 3 has to appear in words, as "path not found", inside the reason for the lost entry.
  entryLost.append = {.loss = EntryLoss::notOpened, .lossStatus = 3};
  FakeArchive entryThere{"M.ZIP", {"FILE_ID.DIZ"}};
  entryThere.descriptionLines = 2;
  entryThere.append = {.alreadyLast = true};
  FakeArchive cut{"O.ZIP", {"README.TXT"}};
  // The note comes first in the reason, and the missing member is claimed only for the part before
  // the stop.
  cut.walkNote = "the walk of its member headers stopped at byte 68: damaged data";
  FakeArchive unseen{"N.ZIP", {"FILE_ID.DIZ"}};
  unseen.beingWritten = true;
  // Replaces the fake's default reason, which I.ZIP shows as "still being written".
  unseen.waiting = PassOverReason::writersUnseen;
  FakeArchive empty{"B.ZIP", {"FILE_ID.DIZ"}};
  empty.descriptionLines = 0;
  FakeArchive writing{"I.ZIP", {"FILE_ID.DIZ"}};
  writing.beingWritten = true;
  FakeArchive three{"A.ZIP", {"X.TXT", "FILE_ID.DIZ"}};
  three.descriptionLines = 3;
  FakeArchive aliased{"EVIL_~1.ZIP", {"FILE_ID.DIZ"}};
  // The host name holds an escape byte, so the line must show it as \x1b and then give the DOS
  // alias after "as".
  aliased.hostName = "evil\x1b.zip";
  FakeArchive republished{"Q.ZIP", {"FILE_ID.DIZ"}};
  // The same bytes in the upload directory together with a place in the file list make this a
  // repeat of a published file: it is deleted here and gets no second entry.
  republished.inUploadDirectory = DestinationName::sameBytes;
  republished.moveOutcome = MoveOutcome::completed;
  republished.listed = true;
  run.subsystems.archives = {three,       empty,         {"C.ZIP", {"README.TXT"}},
                             notFound,    tooLarge,      failedRun,
                             leftNothing, nameTaken,     writing,
                             completed,   waitsForSysop, entryLost,
                             entryThere,  unseen,        cut,
                             aliased,     republished};
  // These uploads are reported before the archives. The third one tries to carry a terminal
  // sequence and a newline into the record, and the last one gives its count of other names as the
  // third value.
  run.subsystems.passedOver = {{"long-name.zip", PassOverReason::notDosName},
                               {"a.zip", PassOverReason::caseTwin},
                               {"evil\x1b]0;x\a\n.zip", PassOverReason::notDosName},
                               {"LINKED.ZIP", PassOverReason::otherNames, 2}};

  // The two totals check the whole table. Of 17 archives, I.ZIP and N.ZIP are passed over, which
  // leaves 15 processed. Moved counts only arrivals in the upload directory: A, B, J, M, the
  // aliased one and Q make 6, while seven go to the failed directory and K and L stay.
  const std::vector<std::string> expected = {
      "kelpra: run with the configuration FOUND\\K.CFG",
      "kelpra: long-name.zip: passed over, not a name DOS can hold",
      "kelpra: a.zip: passed over, another file of the same name in other letter case is taken "
      "first",
      "kelpra: evil\\x1b]0;x\\x07\\x0a.zip: passed over, not a name DOS can hold",
      "kelpra: LINKED.ZIP: passed over, has 2 other names; it is never taken",
      "kelpra: A.ZIP, 1000 bytes: to the upload directory with an entry of 3 lines",
      "kelpra: B.ZIP, 1000 bytes: to the upload directory, empty description, no entry",
      "kelpra: C.ZIP, 1000 bytes: to the failed directory, no FILE_ID.DIZ member",
      "kelpra: D.ZIP, 1000 bytes: to the failed directory, FILE_ID.DIZ member not extracted: "
      "PKUNZIP not found on PATH",
      "kelpra: E.ZIP, 1000 bytes: to the failed directory, FILE_ID.DIZ member not extracted: "
      "PKUNZIP ended with status 3 (a member over the 1 MiB limit)",
      "kelpra: F.ZIP, 1000 bytes: to the failed directory, FILE_ID.DIZ member not extracted: "
      "PKUNZIP ended with status 9",
      "kelpra: G.ZIP, 1000 bytes: to the failed directory, FILE_ID.DIZ member not extracted: "
      "PKUNZIP ended with status 0 and left no FILE_ID.DIZ",
      "kelpra: H.ZIP, 1000 bytes: to the failed directory, the upload directory holds another "
      "file of that name, which is never replaced; no entry",
      "kelpra: I.ZIP, 1000 bytes: passed over, still being written",
      "kelpra: J.ZIP, 1000 bytes: to the upload directory (it held the same bytes already: the "
      "move was completed) with an entry of 1 line",
      "kelpra: K.ZIP, 1000 bytes: stays in the current directory: bound for the failed directory "
      "(no FILE_ID.DIZ member), which holds another file of that name, never replaced; sort the "
      "two out by hand",
      "kelpra: L.ZIP, 1000 bytes: stays in the current directory, not stamped, as its entry of 1 "
      "line did not reach the file list: the file list could not be opened or created (path not "
      "found: a directory on the way is missing); it waits for a run that can write the entry",
      "kelpra: M.ZIP, 1000 bytes: to the upload directory, its entry of 2 lines already ends the "
      "file list and was not written again",
      "kelpra: N.ZIP, 1000 bytes: passed over, may still be being written: its writers cannot be "
      "seen, and its last write is under 5 minutes old",
      "kelpra: O.ZIP, 1000 bytes: to the failed directory, the walk of its member headers "
      "stopped at byte 68: damaged data; no FILE_ID.DIZ member before that",
      "kelpra: evil\\x1b.zip as EVIL_~1.ZIP, 1000 bytes: to the upload directory with an entry "
      "of 1 line",
      "kelpra: Q.ZIP, 1000 bytes: to the upload directory, published already (it held the same "
      "bytes, and the file list names it): deleted here, no second entry",
      "kelpra: 6 files moved, 15 files processed",
  };
  EXPECT_EQ(run("K.CFG"), expected);
  EXPECT_EQ(run.out.str(), "") << "standard output stays as it was";
  // The screen must agree with the record: the counter is two characters wide, so 6 is shown with
  // a blank before it.
  EXPECT_EQ(run.screen.rowText(10).substr(2, 2), " 6");
  // The record's wording alone would not prove this, so the calls made on the fake are searched as
  // well.
  EXPECT_EQ(std::count(run.subsystems.calls.begin(), run.subsystems.calls.end(), "entry Q.ZIP"), 0)
      << "a listed file's entry is not written again";
}

// Each case ends in another fatal error, and its line must add the upload, directory or
// configuration behind it where there is one.
TEST(RunRecord, FatalLineNamesWhatCausedIt) {
  struct Case {
    const char* name;
    std::vector<FakeArchive> archives;
    bool configFound;
    std::string tail;
    std::string fatal;
  };
  // A count status of -1 makes the member headers unreadable; in the next two archives the fourth
  // value is the error their move ends with.
  FakeArchive unreadable{"BAD.ZIP", {}, true, 0, /*countStatus=*/-1};
  FakeArchive uploadFails{"UP.ZIP", {"FILE_ID.DIZ"}, true, errors::uploadCopyFailed};
  FakeArchive failedFails{"NO.ZIP", {"README.TXT"}, true, errors::failedCopyFailed};
  // OK.ZIP comes before the unreadable archive to show that the stop names the upload in hand and
  // not the first one. For errors 8 and 9 the directory reads "the current directory", which is
  // how the record shows an empty setting.
  const Case cases[] = {
      {"no tail", {}, true, "  ", "stopped with error 1 (Error : No command line parms.)"},
      {"error 3",
       {{"OK.ZIP", {"X"}}, unreadable},
       true,
       "K.CFG",
       "stopped with error 3 (Error : ZIP File Read Error.): BAD.ZIP, 1000 bytes, its member "
       "headers do not read"},
      {"error 8",
       {uploadFails},
       true,
       "K.CFG",
       "stopped with error 8 (FILECOPY Error - Upload File Path): UP.ZIP, 1000 bytes, could not "
       "be copied into the current directory"},
      {"error 9",
       {failedFails},
       true,
       "K.CFG",
       "stopped with error 9 (FILECOPY Error - Failed File Path): NO.ZIP, 1000 bytes, could not "
       "be copied into the current directory"},
      {"configuration not found",
       {},
       false,
       "K.CFG",
       "stopped with error 5 (Error : No FILE LIST path.): the configuration K.CFG was not "
       "found"},
  };
  for (const Case& c : cases) {
    // A new run for each case, since the fake's calls and both streams would otherwise carry over.
    RecordedRun run;
    run.subsystems.archives = c.archives;
    run.subsystems.configFound = c.configFound;
    const std::vector<std::string> lines = run(c.tail);
    // The start line, the fatal line and the counters are the least a loud stop writes; the check
    // also guards the index below.
    ASSERT_GE(lines.size(), 3u) << c.name;
    EXPECT_EQ(lines[lines.size() - 2], "kelpra: " + c.fatal) << c.name;
    // Only the first half is compared because the number processed differs between cases. OK.ZIP
    // does not raise the number moved, since without a description it goes to the failed
    // directory.
    EXPECT_EQ(lines.back().rfind("kelpra: 0 files moved, ", 0), 0u) << c.name;
    EXPECT_NE(run.out.str(), "") << "the error exit's lines stay on standard output";
  }
}

// An upload that does not read leaves the queue before the run stops, or
// says why it could not.
TEST(RunRecord, AnUnreadableUploadIsMovedOutOfTheQueueBeforeTheStop) {
  // The first round lets the move to the failed directory succeed and the second makes it fail;
  // the stop must be the same in both.
  for (const ErrorCode moveFails : {ErrorCode{0}, errors::failedCopyFailed}) {
    RecordedRun run;
    run.subsystems.archives = {{"BAD.ZIP", {}, true, moveFails, /*countStatus=*/-1},
                               {"LATER.ZIP", {"FILE_ID.DIZ"}}};
    const std::vector<std::string> lines = run("K.CFG");
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[1], moveFails == 0 ? "kelpra: BAD.ZIP, 1000 bytes: to the failed directory, "
                                         "its member headers do not read"
                                       : "kelpra: BAD.ZIP, 1000 bytes: stays in the current "
                                         "directory, its member headers do not read and the "
                                         "failed directory did not take it");
    // Error 3 is told even when the move failed with its own error: the unreadable archive remains
    // the cause of the stop.
    EXPECT_EQ(lines[2],
              "kelpra: stopped with error 3 (Error : ZIP File Read Error.): BAD.ZIP, 1000 bytes, "
              "its member headers do not read");
    // As the move of BAD.ZIP is the last call, nothing was asked of the fake for LATER.ZIP
    // afterwards.
    EXPECT_EQ(run.subsystems.calls.back(), "move BAD.ZIP 3");
    EXPECT_NE(run.out.str().find("Error : ZIP File Read Error."), std::string::npos);
  }
}

// Without its private room a run touches no upload and says why, once.
TEST(RunRecord, ARunWithoutItsRoomEndsBeforeTheUploads) {
  RecordedRun run;
  run.subsystems.archives = {{"A.ZIP", {"FILE_ID.DIZ"}}};
  // A text here makes the fake's preparation fail, and the run must repeat it in its single line
  // after the start line.
  run.subsystems.unprepared =
      "no private working directory could be made: TMPDIR=/x does not exist";
  EXPECT_EQ(run("K.CFG"), (std::vector<std::string>{
                              "kelpra: run with the configuration FOUND\\K.CFG",
                              "kelpra: no private working directory could be made: TMPDIR=/x "
                              "does not exist; this run ends, nothing done"}));
  // The exact list proves that the archives were not even scanned. The record has no counters line
  // either, because the run ends before that point.
  EXPECT_EQ(run.subsystems.calls,
            (std::vector<std::string>{"loadSettings FOUND\\K.CFG", "prepare"}));
  EXPECT_EQ(run.out.str(), "");
}

// Nothing to do, nothing said: a quiet tick from cron mails nothing. What is
// wrong on the board is said even then.
TEST(RunRecord, ARunWithNothingToDoSaysNothingUnlessSomethingIsWrong) {
  // The archives are empty, so the run stops with error 2 before the record has said anything, and
  // the held start line is dropped.
  RecordedRun quiet;
  EXPECT_EQ(quiet("K.CFG"), std::vector<std::string>{});
  // Silence applies to the record alone: the banner and the error message still go to standard
  // output.
  EXPECT_EQ(quiet.out.str(), "KELPRA v 1.0\r\n\r\nError : No ZIP files in current DIR.\r\n");

  // The note is written before the scan and brings the start line out with it, so the stop and the
  // counters are no longer held back.
  RecordedRun noted;
  noted.subsystems.notes = {
      "PKUNZIP not found on PATH: every described upload goes to the failed "
      "directory"};
  EXPECT_EQ(noted("K.CFG"),
            (std::vector<std::string>{
                "kelpra: run with the configuration FOUND\\K.CFG",
                "kelpra: PKUNZIP not found on PATH: every described upload goes to the failed "
                "directory",
                "kelpra: stopped with error 2 (Error : No ZIP files in current DIR.): no \"*.zip\" "
                "upload in the current directory",
                "kelpra: 0 files moved, 0 files processed"}));

  // Checks the singular in both counters.
  RecordedRun one;
  one.subsystems.archives = {{"A.ZIP", {"FILE_ID.DIZ"}}};
  EXPECT_EQ(one("K.CFG").back(), "kelpra: 1 file moved, 1 file processed");
}

TEST(RunRecord, LinesWithoutAClockCarryNoStamp) {
  std::ostringstream stream;
  // The empty braces make an empty clock, so the line starts with the default lead.
  batch::RunRecord record(stream, {});
  record.note("text");
  EXPECT_EQ(stream.str(), "kelpra: text\n");
  // A record made without a stream must return from note() before it reaches the null pointer.
  batch::RunRecord silent;
  EXPECT_FALSE(silent.active());
  silent.note("nowhere");
}

}  // namespace
