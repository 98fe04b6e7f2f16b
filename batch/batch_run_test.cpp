/*
 * Drives runBatch from a command tail to its end against a fake subsystem layer and a 25-row
 * screen, then checks the recorded calls, the counters and marks on the screen and the bytes of
 * the error exit. A batch test builds its own LoopRun, fills in the fake's archives, calls the
 * LoopRun with a tail and only then reads the results. The order of the recorded calls is much of
 * what is tested, since an upload must have its entry before it is stamped and moved. The last
 * test covers commandTail alone.
 */
#include "batch/batch_run.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>

#include "batch/status_screen.h"
#include "dos/text.h"
#include "testing/fake_subsystem_interface.h"
#include "types/error_code.h"

namespace {

using batch::testing::FakeArchive;
using batch::testing::FakeSubsystemInterface;

// Screen attributes of the four marks in rows 6 to 9: a mark turns from pending to lit as the
// upload in hand gets further.
constexpr uint8_t lit = 10;
constexpr uint8_t pending = 12;

// Archives must be set before the call, which runs the whole batch. The status starts at -1 so
// that a 0 can only have come from runBatch.
struct LoopRun {
  FakeSubsystemInterface subsystems;
  dos::Screen screen{25};
  std::ostringstream out;
  int status = -1;

  // The fake points at this object's own screen, so a copied LoopRun would leave its fake looking
  // at the screen of the source.
  LoopRun() { subsystems.screen = &screen; }
  void operator()(std::string_view tail) {
    batch::RunRecord silent;
    status = batch::runBatch(tail, screen, out, subsystems, silent);
  }
  // Skips the first two characters of the row and takes the four of the number with its blanks, so
  // a count of 3 reads " 3  ".
  std::string counter(int row) const { return screen.rowText(row).substr(2, 4); }
};

// Compared with the whole of `out`, so a byte written before or after the error exit fails the
// test as well.
std::string errorExitBytes(std::string_view message) {
  return "KELPRA v 1.0\r\n\r\n" + std::string(message) + "\r\n";
}

TEST(BatchRun, EmptyOrBlankTailEndsWithErrorOne) {
  for (const char* tail : {"", "   ", " \t \t"}) {
    LoopRun run;
    run(tail);
    EXPECT_EQ(run.out.str(), errorExitBytes("Error : No command line parms.")) << tail;
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.screen.cursorVisible());
    // Even the configuration search must wait until the tail is known to hold something.
    EXPECT_TRUE(run.subsystems.calls.empty()) << "nothing read before the tail is checked";
  }
}

// A blank inside the tail belongs to the name: "A.CFG /X" is searched for whole. The settings are
// then loaded from the path the search gave back, not from the name as typed.
TEST(BatchRun, TailIsTrimmedButNeverSplit) {
  const std::pair<const char*, const char*> cases[] = {
      {"  KELPRA.CFG  ", "KELPRA.CFG"},
      {"\tA.CFG /X", "A.CFG /X"},
      {"cfg.txt", "cfg.txt"},
  };
  for (const auto& [tail, name] : cases) {
    LoopRun run;
    run.subsystems.archives = {{"A.ZIP", {"X"}}};
    run(tail);
    EXPECT_EQ(run.subsystems.configSearched, name);
    EXPECT_EQ(run.subsystems.calls.front(), "loadSettings FOUND\\" + std::string(name));
  }
}

// The settings, the preparation and the scan come before this error, so a missing upload is
// noticed only once the run is set up.
TEST(BatchRun, NoArchivesEndsWithErrorTwoAfterTheTitle) {
  LoopRun run;
  run("K.CFG");
  EXPECT_EQ(run.out.str(), errorExitBytes("Error : No ZIP files in current DIR."));
  EXPECT_EQ(run.subsystems.calls,
            (std::vector<std::string>{"loadSettings FOUND\\K.CFG", "prepare", "scan *.zip"}));
  EXPECT_EQ(run.screen.rowText(1), std::string(80, ' ')) << "the error exit clears the title";
}

// A, C and E hold a member named exactly FILE_ID.DIZ. B has none, and D's lower-case name and its
// name with a directory do not match, so the counters end at 3 described out of 5. C lists the
// name twice and is still handled once.
TEST(BatchRun, FiveArchivesThreeWithDescriptions) {
  LoopRun run;
  run.subsystems.archives = {
      {"A.ZIP", {"README.TXT", "FILE_ID.DIZ"}},
      {"B.ZIP", {"README.TXT"}},
      {"C.ZIP", {"FILE_ID.DIZ", "FILE_ID.DIZ"}},
      {"D.ZIP", {"file_id.diz", "GAMES/FILE_ID"}},
      {"E.ZIP", {"FILE_ID.DIZ"}},
  };
  run("K.CFG");
  EXPECT_EQ(run.out.str(), "");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.counter(10), " 3  ");
  EXPECT_EQ(run.counter(11), " 5  ");
  EXPECT_EQ(run.screen.cursorRow(), 13);
  EXPECT_EQ(run.screen.cursorColumn(), 1);
  EXPECT_TRUE(run.screen.cursorVisible());

  // A described upload goes through extract, entry, stamp and move in that order; one without a
  // description goes from the listing straight to its move. The number after a move is its target:
  // 2 the upload directory, 3 the failed one.
  const std::vector<std::string> expected = {
      "loadSettings FOUND\\K.CFG",
      "prepare",
      "scan *.zip",
      "count A.ZIP",
      "list A.ZIP",
      "extract A.ZIP",
      "entry A.ZIP",
      "stamp A.ZIP 03-05-93",
      "move A.ZIP 2",
      "count B.ZIP",
      "list B.ZIP",
      "move B.ZIP 3",
      "count C.ZIP",
      "list C.ZIP",
      "extract C.ZIP",
      "entry C.ZIP",
      "stamp C.ZIP 03-05-93",
      "move C.ZIP 2",
      "count D.ZIP",
      "list D.ZIP",
      "move D.ZIP 3",
      "count E.ZIP",
      "list E.ZIP",
      "extract E.ZIP",
      "entry E.ZIP",
      "stamp E.ZIP 03-05-93",
      "move E.ZIP 2",
  };
  EXPECT_EQ(run.subsystems.calls, expected);
  // A, C and D have two members, B and E one, so these are the two sizes a table made to fit the
  // count can have.
  EXPECT_EQ(run.subsystems.tableSizes, (std::set<std::size_t>{1, 2}));
  // All four marks are lit before A moves, while B, which has no description to extract, moves
  // with the last two pending.
  EXPECT_EQ(run.subsystems.marksAtMove["A.ZIP"], (std::vector<uint8_t>{lit, lit, lit, lit}));
  EXPECT_EQ(run.subsystems.marksAtMove["B.ZIP"],
            (std::vector<uint8_t>{lit, lit, pending, pending}));
  EXPECT_EQ(run.screen.rowText(4).substr(29, 12), "E.ZIP       ");
}

// The member is listed but its extraction gives nothing. The third mark lights, the fourth does
// not, and the upload counts in the total of row 11 but not among the described ones of row 10.
TEST(BatchRun, AbsentDescriptionGoesToTheFailedDirectory) {
  LoopRun run;
  run.subsystems.archives = {{"A.ZIP", {"FILE_ID.DIZ"}, /*descriptionExtracted=*/false}};
  run("K.CFG");
  EXPECT_EQ(run.subsystems.calls.back(), "move A.ZIP 3");
  EXPECT_EQ(run.subsystems.marksAtMove["A.ZIP"], (std::vector<uint8_t>{lit, lit, lit, pending}));
  EXPECT_EQ(run.counter(10), " 0  ");
  EXPECT_EQ(run.counter(11), " 1  ");
}

// B's copy fails after its entry and stamp, so the entry is withdrawn and the run ends before C is
// counted. A's work is not undone.
TEST(BatchRun, FatalErrorInTheMiddleKeepsEarlierWork) {
  LoopRun run;
  run.subsystems.archives = {
      {"A.ZIP", {"FILE_ID.DIZ"}},
      {"B.ZIP", {"FILE_ID.DIZ"}, true, errors::uploadCopyFailed},
      {"C.ZIP", {"FILE_ID.DIZ"}},
  };
  run("K.CFG");
  EXPECT_EQ(run.out.str(), errorExitBytes("FILECOPY Error - Upload File Path"));
  EXPECT_EQ(run.status, 0);
  const std::vector<std::string> tail(run.subsystems.calls.end() - 5, run.subsystems.calls.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"extract B.ZIP", "entry B.ZIP", "stamp B.ZIP 03-05-93",
                                            "move B.ZIP 2", "withdraw entry"}));
  EXPECT_EQ(std::count(run.subsystems.calls.begin(), run.subsystems.calls.end(), "count C.ZIP"), 0);
}

// Nothing is published without its entry; an empty description and an
// entry already last in the list move as before.
TEST(BatchRun, UploadWhoseEntryIsNotWrittenStaysUnstampedButCounted) {
  // Each way to lose an entry must have the same effect: the upload is neither stamped nor moved,
  // and the loop goes on with the next one.
  for (const EntryLoss loss : {EntryLoss::notOpened, EntryLoss::lockTimedOut, EntryLoss::notWritten,
                               EntryLoss::notFlushed}) {
    LoopRun run;
    run.subsystems.archives = {{"A.ZIP", {"FILE_ID.DIZ"}},
                               {"B.ZIP", {"FILE_ID.DIZ"}},
                               {"C.ZIP", {"FILE_ID.DIZ"}},
                               {"D.ZIP", {"FILE_ID.DIZ"}}};
    run.subsystems.archives[0].append = {.loss = loss, .lossStatus = 5};
    run.subsystems.archives[1].descriptionLines = 0;
    // Neither appended nor lost: with no description lines there is no entry to write, and B must
    // still be stamped and moved.
    run.subsystems.archives[1].append = {};
    run.subsystems.archives[2].append = {.alreadyLast = true};
    // D is last so that no later upload redraws the marks read below.
    run.subsystems.archives[3].append = {.loss = loss, .lossStatus = 5};
    run("K.CFG");
    const std::vector<std::string> expected = {
        "count A.ZIP",          "list A.ZIP",   "extract A.ZIP",        "entry A.ZIP",
        "count B.ZIP",          "list B.ZIP",   "extract B.ZIP",        "entry B.ZIP",
        "stamp B.ZIP 03-05-93", "move B.ZIP 2", "count C.ZIP",          "list C.ZIP",
        "extract C.ZIP",        "entry C.ZIP",  "stamp C.ZIP 03-05-93", "move C.ZIP 2",
        "count D.ZIP",          "list D.ZIP",   "extract D.ZIP",        "entry D.ZIP"};
    // The first three calls, settings, preparation and scan, are the same in each round and are
    // skipped.
    EXPECT_EQ(
        std::vector<std::string>(run.subsystems.calls.begin() + 3, run.subsystems.calls.end()),
        expected);
    // B and C are published, 2 of the 4 counted.
    EXPECT_EQ(run.counter(10), " 2  ");
    EXPECT_EQ(run.counter(11), " 4  ");
    // D.ZIP's marks stay on the screen: the fourth never lit.
    std::vector<uint8_t> marks;
    for (int row = 6; row <= 9; ++row) marks.push_back(run.screen.attributeAt(row, 3));
    EXPECT_EQ(marks, (std::vector<uint8_t>{lit, lit, lit, pending}));
  }
}

// An upload still being written is passed over before its members are counted and stays out of
// both counters, so only B makes up the 1 and 1.
TEST(BatchRun, UploadStillBeingWrittenIsLeftUncounted) {
  LoopRun run;
  run.subsystems.archives = {{"A.ZIP", {"FILE_ID.DIZ"}}, {"B.ZIP", {"FILE_ID.DIZ"}}};
  run.subsystems.archives[0].beingWritten = true;
  run("K.CFG");
  EXPECT_EQ(std::count(run.subsystems.calls.begin(), run.subsystems.calls.end(), "count A.ZIP"), 0);
  EXPECT_EQ(run.subsystems.calls.back(), "move B.ZIP 2");
  EXPECT_EQ(run.counter(10), " 1  ");
  EXPECT_EQ(run.counter(11), " 1  ");
}

// A count status other than 0 ends the whole run, not just the work on this archive.
TEST(BatchRun, MemberReadFailureIsErrorThree) {
  LoopRun run;
  run.subsystems.archives = {{"A.ZIP", {}, true, 0, /*countStatus=*/-1}};
  run("K.CFG");
  EXPECT_EQ(run.out.str(), errorExitBytes("Error : ZIP File Read Error."));
}

TEST(BatchRun, CommandTailJoinsArgumentsWithSingleBlanks) {
  const char* argv[] = {"kelpra", "A.CFG", "/X", ""};
  // The program's name is left out and argc sets the end, so the empty fourth element is not read.
  EXPECT_EQ(batch::commandTail(3, argv), "A.CFG /X");
  EXPECT_EQ(batch::commandTail(1, argv), "");
  const char* emptyArgument[] = {"kelpra", ""};
  // A single empty argument gives an empty tail, which a run answers with error one.
  EXPECT_EQ(batch::commandTail(2, emptyArgument), "");
}

}  // namespace
