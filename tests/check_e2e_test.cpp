// kelpra --check CONFIG on real boards, and the --help and --version answers.

#include <grp.h>
#include <gtest/gtest.h>

#include <regex>

#include "testing/board_user.h"
#include "testing/e2e_support.h"

namespace {

using namespace e2e;

bool holds(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class Check : public ::testing::Test {
 protected:
  // The UTF-8 locale matters to the expected text, where a CP437 character is shown as its Unicode
  // glyph. The configuration is given by its full path, while the working directory is the
  // incoming directory.
  CapturedResult check() {
    std::map<std::string, std::string> environment = bbs.environment();
    environment["LANG"] = "C.UTF-8";
    return runCapturingError({binary("kelpra"), "--check", (bbs / "kelpra.cfg").string()},
                             bbs / "incoming", environment);
  }
  // GoogleTest builds a new fixture object for each test, so every test starts on a fresh board
  // and may spoil it freely.
  Bbs bbs;
};

TEST_F(Check, GoodBoardShowsEachValueAndTheEntriesAndChangesNothing) {
  makeZip(bbs.upload("ALPHA.ZIP"), {{"FILE_ID.DIZ", "Alpha \xfe utility\r\n  by nobody\r\n"}});
  makeZip(bbs.upload("BETA.ZIP"), {{"README.TXT", "no description\r\n"}});
  // The entry carries the file's date; fixing it here is what makes the expected "04-12-96" hold
  // on any day.
  setTime(bbs.upload("ALPHA.ZIP"), 1996, 4, 12);
  // Take the snapshot after the uploads are in place and before the check, so that the comparison
  // covers only what the check did.
  const auto before = treeSnapshot(bbs.root());
  const CapturedResult result = check();
  EXPECT_EQ(result.status, 0) << result.output;
  EXPECT_EQ(treeSnapshot(bbs.root()), before) << "the check changed the board";
  // Each part is looked for on its own, so their order is not tested. In the last line of the
  // entry, one blank follows the mark and the other two are the description's own indent.
  for (const char* part : {
           "line 3: file list \"..\\FILES.BBS\"",
           "line 4: upload directory \"..\\FILES\"",
           "line 6: PKZIP is \"..\\BIN\\PKZIP.EXE\", found as",
           "line 11: \"32\": continuation mark \"|\" in column 32",
           "PKUNZIP: found as",
           "ALPHA.ZIP, ",
           " bytes: to the upload directory with an entry of 2 lines",
           "04-12-96  Alpha \u25a0 utility",  // CP437 0xFE shown as its glyph
           "|   by nobody",
           " bytes: to the failed directory, no FILE_ID.DIZ member",
           "result: a run would go through",
       })
    EXPECT_TRUE(holds(result.output, part)) << part << "\n" << result.output;
  EXPECT_FALSE(holds(result.output, "problem:")) << result.output;
}

TEST_F(Check, LineFeedConfigurationIsExplained) {
  put(bbs / "kelpra.cfg", "Board\n\n..\\FILES.BBS\n..\\FILES\n..\\FAILED\n..\\BIN\n");
  makeZip(bbs.upload("ALPHA.ZIP"), {{"FILE_ID.DIZ", "Alpha\r\n"}});
  const auto before = treeSnapshot(bbs.root());
  const CapturedResult result = check();
  EXPECT_NE(result.status, 0);
  EXPECT_TRUE(holds(result.output, "its lines end in LF alone")) << result.output;
  EXPECT_TRUE(holds(result.output, "stops with error 5")) << result.output;
  EXPECT_EQ(treeSnapshot(bbs.root()), before);
}

TEST_F(Check, DamagedUploadStopsTheRunAndIsNamed) {
  makeZip(bbs.upload("ALPHA.ZIP"), {{"FILE_ID.DIZ", "Alpha\r\n"}});
  // The damaged archive lies by name between two good ones, so the check has to deal with uploads
  // on both sides of it.
  put(bbs.upload("BROKEN.ZIP"), "PK\x01\x02 this is no local header");
  makeZip(bbs.upload("GAMMA.ZIP"), {{"FILE_ID.DIZ", "Gamma\r\n"}});
  const auto before = treeSnapshot(bbs.root());
  const CapturedResult result = check();
  EXPECT_EQ(result.status, 1);
  // The size is read from the file, so the damaged text can change without breaking the expected
  // line.
  const std::string size = std::to_string(fs::file_size(bbs.upload("BROKEN.ZIP")));
  EXPECT_TRUE(holds(result.output, "BROKEN.ZIP, " + size +
                                       " bytes: to the failed directory, its member headers do "
                                       "not read"))
      << result.output;
  EXPECT_TRUE(holds(result.output, "first member header")) << result.output;
  // The damage must show in three places: the upload's fate, the reason its headers do not read,
  // and the error that ends the run.
  EXPECT_TRUE(holds(result.output,
                    "stopped with error 3 (Error : ZIP File Read Error.): "
                    "BROKEN.ZIP"));
  EXPECT_TRUE(holds(result.output, "result: a run would stop with error 3"));
  EXPECT_EQ(treeSnapshot(bbs.root()), before);
}

TEST_F(Check, BoardProblemsAreNamed) {
  makeZip(bbs.upload("ALPHA.ZIP"), {{"FILE_ID.DIZ", "Alpha\r\n"}});
  // Several faults are put on one board, and each must be named although others are present. The
  // missing upload directory is reported even though ALPHA.ZIP would not get there without
  // PKUNZIP.
  fs::remove_all(bbs / "files");
  // The configuration also lies in the incoming directory and is passed by its bare name, which is
  // what brings out the remark about the current directory.
  fs::copy_file(bbs / "kelpra.cfg", bbs.upload("KELPRA.CFG"));
  std::map<std::string, std::string> environment = bbs.environment();
  // The shared check() is not used here because it takes the board's own PATH, on which PKUNZIP is
  // found.
  environment["PATH"] = "/usr/bin:/bin";  // no PKUNZIP
  const CapturedResult result =
      runCapturingError({binary("kelpra"), "--check", "KELPRA.CFG"}, bbs / "incoming", environment);
  EXPECT_EQ(result.status, 1);
  for (const char* part : {"found in the current directory",
                           "it is missing: a run stops with error 8", "PKUNZIP is not on PATH",
                           "to the failed directory, FILE_ID.DIZ member not extracted: PKUNZIP not "
                           "found on PATH"})
    EXPECT_TRUE(holds(result.output, part)) << part << "\n" << result.output;
}

// The configuration's line 3 decides it: no upload needs to meet the list.
TEST_F(Check, ARefusedFileListFailsTheCheckWithNoDescribedUpload) {
  // The only upload has no description, so it goes to the failed directory and never needs the
  // list.
  makeZip(bbs.upload("BETA.ZIP"), {{"README.TXT", "no description\r\n"}});
  chmod((bbs / "FILES.BBS").c_str(), 0444);
  const CapturedResult result = check();
  EXPECT_EQ(result.status, 1) << result.output;
  EXPECT_TRUE(holds(result.output, "problem: it is read-only")) << result.output;
  // The counts alone look like a good run, with nothing written and nothing waiting, yet the
  // status has to be 1.
  EXPECT_TRUE(holds(result.output, "0 entries written, none left waiting")) << result.output;
}

// Each board problem alone, on an otherwise clean board, fails the check.
TEST(CheckProblems, EachBoardProblemAloneFailsTheCheck) {
  // `spoil` gets the environment as well as the board, because some faults, such as a PATH without
  // PKUNZIP or an unusable TMPDIR, lie outside the board's files.
  struct Case {
    const char* what;
    void (*spoil)(Bbs& bbs, std::map<std::string, std::string>& environment);
    const char* says;
  };
  auto lines = [](Bbs& bbs, const std::string& three, const std::string& four,
                  const std::string& five, const std::string& six,
                  const std::string& end = "\r\n") {
    put(bbs / "kelpra.cfg", "Board" + end + end + three + end + four + end + five + end + six +
                                end + "1" + end + end + "14" + end + "24" + end + "32" + end +
                                "34" + end + "O" + end);
  };
  // The table's lambdas must turn into plain function pointers and so may capture nothing. A
  // static local can be used without a capture, and keeping the lambda's own type keeps its
  // default for `end`.
  static decltype(lines) configure = lines;
  const Case cases[] = {
      {"file list in a missing directory",
       [](Bbs& bbs, auto&) {
         configure(bbs, "..\\NODIR\\FILES.BBS", "..\\FILES", "..\\FAILED", "..\\BIN");
       },
       "NODIR is missing: every described upload would wait in the incoming directory"},
      {"file list with / in a missing directory",
       [](Bbs& bbs, auto&) {
         // The message has to give the directory in the spelling of the configuration, here in
         // lower case, where the case above expects NODIR.
         configure(bbs, "../nodir/FILES.BBS", "..\\FILES", "..\\FAILED", "..\\BIN");
       },
       "nodir is missing: every described upload would wait in the incoming directory"},
      {"read-only file list", [](Bbs& bbs, auto&) { chmod((bbs / "FILES.BBS").c_str(), 0444); },
       "it is read-only (chmod u+w "},
      {"missing upload directory", [](Bbs& bbs, auto&) { fs::remove_all(bbs / "files"); },
       "stops with error 8"},
      {"missing failed directory", [](Bbs& bbs, auto&) { fs::remove_all(bbs / "failed"); },
       "stops with error 9"},
      {"upload directory is the incoming directory",
       [](Bbs& bbs, auto&) { configure(bbs, "..\\FILES.BBS", ".", "..\\FAILED", "..\\BIN"); },
       "it is the current directory"},
      {"lines ended by LF alone",
       [](Bbs& bbs, auto&) {
         // The paths are those of a good board, so the line ends are the only fault.
         configure(bbs, "..\\FILES.BBS", "..\\FILES", "..\\FAILED", "..\\BIN", "\n");
       },
       "its lines end in LF alone"},
      {"empty line 3",
       [](Bbs& bbs, auto&) { configure(bbs, "", "..\\FILES", "..\\FAILED", "..\\BIN"); },
       "stops with error 5"},
      {"empty line 6",
       [](Bbs& bbs, auto&) { configure(bbs, "..\\FILES.BBS", "..\\FILES", "..\\FAILED", ""); },
       "stops with error 7"},
      {"no PKUNZIP on PATH", [](Bbs&, auto& environment) { environment["PATH"] = "/usr/bin:/bin"; },
       "PKUNZIP is not on PATH"},
      {"a published name with other bytes",
       [](Bbs& bbs, auto&) { put(bbs / "files" / "alpha.zip", "another file"); },
       "the upload directory holds another file of that name"},
      {"a failed name with other bytes",
       [](Bbs& bbs, auto&) { put(bbs / "failed" / "BETA.ZIP", "another file"); },
       "which holds another file of that name"},
      {"no room for the outside programs",
       [](Bbs& bbs, auto& environment) { environment["TMPDIR"] = (bbs / "nowhere").string(); },
       "no private working directory could be made"},
      {"a damaged upload",
       [](Bbs& bbs, auto&) { put(bbs.upload("BROKEN.ZIP"), "PK\x01\x02 this is no local header"); },
       "stopped with error 3"},
  };
  for (const Case& c : cases) {
    Bbs bbs;
    // One upload has a description and one has none, so both destinations are in use. Their names
    // are also the ones the two cases with taken names occupy.
    makeZip(bbs.upload("ALPHA.ZIP"), {{"FILE_ID.DIZ", "Alpha\r\n"}});
    makeZip(bbs.upload("BETA.ZIP"), {{"README.TXT", "no description\r\n"}});
    std::map<std::string, std::string> environment = bbs.environment();
    const CapturedResult clean =
        runCapturingError({binary("kelpra"), "--check", (bbs / "kelpra.cfg").string()},
                          bbs / "incoming", environment);
    // The same board has to pass before it is spoiled; otherwise the failure below could come from
    // something other than the case's fault. A failure here ends the whole test, not just this
    // case.
    ASSERT_EQ(clean.status, 0) << clean.output;
    // This has to come between the two checks. The environment is passed by reference, so a
    // changed PATH or TMPDIR reaches the second one.
    c.spoil(bbs, environment);
    const CapturedResult result =
        runCapturingError({binary("kelpra"), "--check", (bbs / "kelpra.cfg").string()},
                          bbs / "incoming", environment);
    // The status has to be exactly 1, the one for a board with problems; a wrong command line
    // gives 2.
    EXPECT_EQ(result.status, 1) << c.what << "\n" << result.output;
    EXPECT_TRUE(holds(result.output, c.says)) << c.what << "\n" << result.output;
  }
}

// A PKZIP the run does not start: the check's line 6 and the run's record
// say why, and the run goes on without it.
TEST(PkzipNotRun, TheCheckAndTheRecordSayWhy) {
  // The first case has a PKZIP that could be started but lies among the uploads, the second has
  // none at all. Both must be warnings that leave the run going.
  const struct {
    const char* lineSix;
    bool planted;  // a PKZIP.EXE among the uploads
    const char* checkSays;
    const char* recordSays;
  } cases[] = {
      {".", true, "warning: it leads into the current directory",
       "PKZIP at line 6 (.\\PKZIP.EXE) lies in the current directory"},
      {"..\\NOBIN", false, "warning: not found: a run goes on without running PKZIP",
       "PKZIP not found at line 6 (..\\NOBIN\\PKZIP.EXE): uploads are entered without it"},
  };
  for (const auto& c : cases) {
    Bbs bbs;
    put(bbs / "kelpra.cfg", "Board\r\n\r\n..\\FILES.BBS\r\n..\\FILES\r\n..\\FAILED\r\n" +
                                std::string(c.lineSix) +
                                "\r\n1\r\n\r\n14\r\n24\r\n32\r\n34\r\nO\r\n");
    if (c.planted) {
      // The planted program is executable and would succeed, so its place is the only reason left
      // not to start it.
      put(bbs.upload("PKZIP.EXE"), "#!/bin/sh\nexit 0\n");
      chmod(bbs.upload("PKZIP.EXE").c_str(), 0755);
    }
    makeZip(bbs.upload("ALPHA.ZIP"), {{"FILE_ID.DIZ", "Alpha\r\n"}});
    const CapturedResult check =
        runCapturingError({binary("kelpra"), "--check", (bbs / "kelpra.cfg").string()},
                          bbs / "incoming", bbs.environment());
    EXPECT_TRUE(holds(check.output, c.checkSays)) << c.lineSix << "\n" << check.output;
    // With PKZIP ruled out, no upload may be announced as one it would run on.
    EXPECT_FALSE(holds(check.output, "would run on it")) << c.lineSix << "\n" << check.output;
    // The real run uses the board the check has just read, so both speak of the same files. Its
    // record is on standard error, while the check's answer is on standard output.
    const CapturedResult ran = runCapturingError({binary("kelpra"), (bbs / "kelpra.cfg").string()},
                                                 bbs / "incoming", bbs.environment());
    EXPECT_TRUE(holds(ran.error, c.recordSays)) << c.lineSix << "\n" << ran.error;
    // The upload is published even though PKZIP was not started.
    EXPECT_TRUE(fs::exists(bbs / "files" / "ALPHA.ZIP")) << c.lineSix << "\n" << ran.error;
  }
}

// Root may write where the board's user cannot: root's check judges every
// place for the owner of the incoming directory and names the fix, and the
// board's user's own check says the same.
TEST(CheckForTheBoardUser, RootAndTheBoardUserFailTheBoardAlikeNamingTheFix) {
  // getgrgid returns null for a group without a name, and the number then stands in for it. The
  // name is copied at once because the returned record may be overwritten by a later lookup.
  const struct group* own = getgrgid(boardUser);
  const std::string group = own != nullptr ? own->gr_name : std::to_string(boardUser);
  const std::string owner = "nobody:" + group;
  struct Case {
    const char* what;
    void (*spoil)(Bbs& bbs);
    // The text holds one {} for the board's root, which is not known until the case's board
    // exists.
    std::string says;  // after the board's root path
  };
  const Case cases[] = {
      {"a file list root made",
       [](Bbs& bbs) { ASSERT_EQ(chown((bbs / "FILES.BBS").c_str(), 0, 0), 0); },
       "nobody may not write it, as it belongs to root (chown " + owner +
           " {}/FILES.BBS): every "
           "described upload would wait in the incoming directory"},
      {"an upload directory root made",
       [](Bbs& bbs) { ASSERT_EQ(chown((bbs / "files").c_str(), 0, 0), 0); },
       "nobody may not add to it, as it belongs to root (chown " + owner +
           " {}/files): a run stops with error 8"},
      {"a private room's parent closed to the board's user",
       [](Bbs& bbs) {
         // Owned by root with mode 0700, the directory is closed to the board's user but still
         // open to root. A check that only tried it with root's own rights would find no fault.
         ASSERT_EQ(chown((bbs / "tmp").c_str(), 0, 0), 0);
         ASSERT_EQ(chmod((bbs / "tmp").c_str(), 0700), 0);
       },
       "no private working directory could be made in {}/tmp"},
  };
  for (const Case& c : cases) {
    Bbs bbs;
    // An empty reason means the test can act as the board's user. Otherwise the whole test is
    // skipped at the first board.
    if (const std::string why = boardUserUnavailable(bbs.root()); !why.empty()) GTEST_SKIP() << why;
    makeZip(bbs.upload("ALPHA.ZIP"), {{"FILE_ID.DIZ", "Alpha\r\n"}});
    // Created before the ownership is changed below, so the private working directory's parent
    // belongs to the board's user until a case takes it away.
    fs::create_directory(bbs / "tmp");
    std::map<std::string, std::string> environment = bbs.environment();
    environment["TMPDIR"] = (bbs / "tmp").string();
    // lchown changes a symbolic link itself rather than its target, so nothing outside the board
    // changes owner.
    for (const auto& entry : fs::recursive_directory_iterator(bbs.root()))
      ASSERT_EQ(lchown(entry.path().c_str(), boardUser, boardUser), 0);
    // The iterator lists what is under the root but not the root itself, which therefore needs its
    // own call.
    ASSERT_EQ(chown(bbs.root().c_str(), boardUser, boardUser), 0);
    const std::vector<std::string> check = {binary("kelpra"), "--check",
                                            (bbs / "kelpra.cfg").string()};
    const CapturedResult clean = runCapturingError(check, bbs / "incoming", environment);
    EXPECT_EQ(clean.status, 0) << c.what << "\n" << clean.output;
    // Root's answer has to say for whom it judges: the owner of the incoming directory, with uid
    // and group, not root.
    EXPECT_TRUE(holds(clean.output,
                      "checked as root, who may write where the board's user "
                      "cannot: the incoming directory " +
                          (bbs / "incoming").string() +
                          " belongs to nobody, so every place is judged as nobody "
                          "(uid 65534, group " +
                          group + ") would find it"))
        << clean.output;
    // Both users must accept the board before it is spoiled, so that the failures below come from
    // the case alone.
    EXPECT_EQ(runCapturingError(asBoardUser(check), bbs / "incoming", environment).status, 0)
        << c.what;

    c.spoil(bbs);
    std::string says = c.says;
    // Only the first {} is replaced, and each case has exactly one.
    says.replace(says.find("{}"), 2, bbs.root().string());
    // The same text is expected from both users: root must not pass what the board's user could
    // not use, and must name the same command.
    for (const bool root : {true, false}) {
      const CapturedResult result =
          runCapturingError(root ? check : asBoardUser(check), bbs / "incoming", environment);
      EXPECT_EQ(result.status, 1) << c.what << (root ? " as root\n" : " as nobody\n")
                                  << result.output;
      EXPECT_TRUE(holds(result.output, says))
          << c.what << (root ? " as root\n" : " as nobody\n") << result.output;
      // `c` is a reference into the table, so comparing addresses picks out the first case. The
      // first and last position of "chown" are equal only if the word occurs once, so the fix is
      // not repeated for each upload.
      if (&c == &cases[0]) {
        EXPECT_EQ(result.output.find("chown"), result.output.rfind("chown"))
            << "one line names the fix\n"
            << result.output;
      }
    }
  }
}

// What root's check says of the writers of uploads is what the board's
// user sees, not root's own capabilities: an upload that belongs to another
// user (as an FTP server's do) cannot be leased by the board's user.
TEST(CheckForTheBoardUser, WritersAreSeenAsTheBoardUserSeesThem) {
  Bbs bbs;
  if (const std::string why = boardUserUnavailable(bbs.root()); !why.empty()) GTEST_SKIP() << why;
  makeZip(bbs.upload("ALPHA.ZIP"), {{"FILE_ID.DIZ", "Alpha\r\n"}});
  for (const auto& entry : fs::recursive_directory_iterator(bbs.root()))
    ASSERT_EQ(lchown(entry.path().c_str(), boardUser, boardUser), 0);
  ASSERT_EQ(chown(bbs.root().c_str(), boardUser, boardUser), 0);
  // This has to follow the loop, which gives every file to the board's user. A lease on a file
  // needs its owner or CAP_LEASE, so here root could take one and the board's user could not.
  ASSERT_EQ(lchown(bbs.upload("ALPHA.ZIP").c_str(), 0, 0), 0);
  const std::vector<std::string> check = {binary("kelpra"), "--check",
                                          (bbs / "kelpra.cfg").string()};
  // How many other processes there are changes from one moment to the next.
  const auto seen = [](const std::string& output) {
    // Takes the rest of the line from ": seen " on, which leaves out the words "for a run as
    // nobody" that root's heading has. The process count is replaced, so "of 212 other processes"
    // becomes "of N other processes"; without such a line the result is empty.
    const std::size_t at = output.find("writers of uploads");
    const std::size_t from = output.find(": seen ", at);
    if (at == std::string::npos || from == std::string::npos) return std::string();
    return std::regex_replace(output.substr(from, output.find('\n', from) - from),
                              std::regex("of \\d+ other processes"), "of N other processes");
  };
  const CapturedResult root = runCapturingError(check, bbs / "incoming", bbs.environment());
  const CapturedResult own =
      runCapturingError(asBoardUser(check), bbs / "incoming", bbs.environment());
  // This also keeps the next comparison from passing on two empty strings, as it proves that
  // root's output has the line.
  EXPECT_NE(root.output.find("writers of uploads, for a run as nobody: seen "), std::string::npos)
      << root.output;
  EXPECT_EQ(seen(root.output), seen(own.output)) << root.output << "\n" << own.output;
  // Root does hold the capability, but the run being judged would not, so it must not appear in
  // the answer.
  EXPECT_EQ(root.output.find("holds CAP_LEASE"), std::string::npos) << root.output;
}

TEST(Options, HelpAndVersionAnswerOnStandardOutput) {
  // An empty directory without a board or configuration is enough, since neither answer may depend
  // on one.
  Scratch scratch;
  const Result help = run({binary("kelpra"), "--help"}, scratch.root());
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(holds(help.output, "Usage: kelpra CONFIG")) << help.output;
  EXPECT_TRUE(holds(help.output, "--check CONFIG"));
  const Result version = run({binary("kelpra"), "--version"}, scratch.root());
  EXPECT_EQ(version.status, 0);
  // The whole output is compared, so any extra line or a changed line end fails.
  EXPECT_EQ(version.output, "kelpra (KELPRA) 1.0\n");
  // Anything else is still a configuration name, the whole tail.
  const Result other = run({binary("kelpra"), "--help", "x"}, scratch.root());
  // With a second argument, --help is no longer an option; the run takes the tail as a
  // configuration name and ends for want of a file list path.
  EXPECT_EQ(other.output, "KELPRA v 1.0\r\n\r\nError : No FILE LIST path.\r\n");
  const CapturedResult usage = runCapturingError({binary("kelpra"), "--check"}, scratch.root());
  // A missing argument gives status 2 and a message on standard error, which keeps a wrong command
  // line apart from a board that fails the check with 1.
  EXPECT_EQ(usage.status, 2);
  EXPECT_TRUE(holds(usage.error, "--check needs")) << usage.error;
}

}  // namespace
