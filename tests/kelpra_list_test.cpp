// kelpra-list run as a program on the archives in a scratch directory.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "testing/scoped_temp_dir.h"
#include "testing/terminal.h"

namespace {

namespace fs = std::filesystem;

// Runs the built kelpra-list on copies of the archive fixtures and checks its exit code, standard
// output and standard error. Each test gets a scratch directory filled by SetUp. run() starts the
// program there through the shell and gathers both streams from files into a ListRun, which the
// tests compare with fixed texts. The last test also starts it on a terminal, where the message
// about a bad archive name must look different.
struct ListRun {
  int exitCode = -1;
  std::string out;
  std::string err;
};

class KelpraListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Only the top level is walked, and copy_file throws on a directory, so a subfolder among the
    // fixtures would fail every test here.
    for (const auto& entry : fs::directory_iterator(KELPRA_SOURCE_DIR "/archives/testdata")) {
      fs::copy_file(entry.path(), dir_ / entry.path().filename());
    }
  }

  // Binary mode keeps each byte as the program wrote it, control bytes included. A file that
  // cannot be opened reads as an empty string.
  static std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // Arguments are the test's own constant texts, quoted for the shell.
  ListRun run(const std::string& arguments) {
    // The cd comes first so that bare archive names and both output files resolve inside the
    // scratch directory. Each run truncates the two files, so nothing carries over from an earlier
    // one.
    const std::string command = "cd '" + dir_.string() +
                                "' && '" KELPRA_BINARY_DIR "/bin/kelpra-list' " + arguments +
                                " >out.txt 2>err.txt";
    const int status = std::system(command.c_str());
    ListRun result;
    // Stays -1 when the shell could not be started or was ended by a signal, a value no normal
    // exit can give.
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = slurp(dir_ / "out.txt");
    result.err = slurp(dir_ / "err.txt");
    return result;
  }

  testing_support::ScopedTempDir scratch_{"kelpra-list"};
  // Must stay declared after scratch_: members are initialised in declaration order, and this one
  // reads the other's path.
  const fs::path dir_ = scratch_.path();
};

TEST_F(KelpraListTest, ListsEveryFixtureAsTheWalkGivesIt) {
  struct Case {
    const char* arguments;
    const char* out;
  };
  // Patterns carry their own single quotes, otherwise the shell could expand them against the
  // files in the scratch directory.
  const Case cases[] = {
      {"DIZ.ZIP", "FILE_ID.DIZ\nREADME.TXT\nSETUP.EXE\n"},
      {"LOWDIZ.ZIP", "file_id.diz\nreadme.txt\n"},
      {"FOLDER.ZIP", "GAMEDOCS/\nGAMEDOCS/FIL\nGAMEDOCS/MAN\nPLAY.EXE\n"},
      {"LONGNAME.ZIP", "Installation\nFILE_ID.DIZ\n"},
      {"STREAM.ZIP", "FILE_ID.DIZ\nREADME.TXT\nORDER.FRM\n"},
      {"LEVEL2.LZH", "FILE_ID.DIZ\nREADME.TXT\nDOCS\\MANUAL.\n"},
      {"STORED.ZIP", "NOTES.TXT\nFILE_ID.DIZ\n"},
      {"SAMPLE.ARC", "FILE_ID.DIZ\nLOGO.BIN\nREADME.TXT\nRUNS.DAT\n"},
      {"STORED.ARC", "FILE_ID.DIZ\nINFO.TXT\n"},
      {"SAMPLE.PAK", "FILE_ID.DIZ\nPAKINFO.TXT\n"},
      {"LEVEL0.LZH", "FILE_ID.DIZ\nREADME.TXT\nDATA.BIN\n"},
      {"LEVEL1.LZH", "FILE_ID.DIZ\nREADME.TXT\nMANUAL.TXT\n"},
      {"SAMPLE.ZOO", "DATA.BIN\nFILE_ID.DIZ\nREADME.TXT\n"},
      {"DELETED.ZOO", "FILE_ID.DIZ\nREADME.TXT\n"},
      {"SAMPLE.ARJ", "FILE_ID.DIZ\nREADME.TXT\nDATA.BIN\n"},
      {"COMPAT.ARJ", "FILE_ID.DIZ\nREADME.TXT\n"},
      {"DIRS.ARJ", "SRC/MAIN.C\nFILE_ID.DIZ\n"},
      {"sample.arc '*.TXT'", "README.TXT\n"},
      {"DIZ 'FILE_ID.*'", "FILE_ID.DIZ\n"},  // completed to DIZ.ZIP
  };
  for (const Case& c : cases) {
    const ListRun r = run(c.arguments);
    EXPECT_EQ(r.exitCode, 0) << c.arguments << ": " << r.err;
    EXPECT_EQ(r.out, c.out) << c.arguments;
    // An empty error stream also shows that the walk did not report stopping short.
    EXPECT_EQ(r.err, "") << c.arguments;
  }
}

// STREAMCUT.ZIP has no central directory, so the walk ends in the first
// member's data, after its 68 header bytes.
TEST_F(KelpraListTest, AWalkThatStopsShortSaysWhereOnStandardError) {
  const std::string stopped =
      "kelpra-list: STREAMCUT.ZIP: the walk of its member headers stopped at byte 68: damaged data "
      "(no member header there)\n";
  const ListRun listed = run("STREAMCUT.ZIP");
  // A walk cut short still counts as a success when it listed something.
  EXPECT_EQ(listed.exitCode, 0);
  EXPECT_EQ(listed.out, "README.TXT\n");
  EXPECT_EQ(listed.err, stopped);

  const ListRun none = run("STREAMCUT.ZIP 'X*.*'");
  EXPECT_EQ(none.exitCode, 1);
  EXPECT_EQ(none.out, "");
  // With no match the exit code becomes 1, and the status line comes before the same stop message.
  EXPECT_EQ(
      none.err,
      "kelpra-list: STREAMCUT.ZIP: walk status 9999 (not an archive of its type, or no member "
      "matches PATTERN)\n" +
          stopped);
}

TEST_F(KelpraListTest, FailuresNameTheStatus) {
  struct Case {
    const char* arguments;
    int exitCode;
    const char* inMessage;
  };
  // The blank after "walk status 2" matters: without it a status such as 20 would match as well.
  const Case cases[] = {
      {"", 2, "usage"},
      {"A.ZIP B C", 2, "usage"},
      {"MANIFEST.TXT", 1, "9999"},
      {"MISSING.ZIP", 1, "walk status 2 "},
      {"SAMPLE.ARC '*.XYZ'", 1, "9999"},
  };
  for (const Case& c : cases) {
    const ListRun r = run(c.arguments);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.arguments;
    EXPECT_EQ(r.out, "") << c.arguments;
    EXPECT_NE(r.err.find(c.inMessage), std::string::npos) << c.arguments << ": " << r.err;
  }
}

// The archive's name, in the message of a walk that failed, is outside
// input too: on a terminal its control bytes are shown escaped, as member
// names are on standard output; to a file the name goes as given.
TEST_F(KelpraListTest, TheArchiveNameInAMessageIsEscapedOnATerminal) {
  const std::string retitle = "\033]0;owned\007.ZIP";
  const ListRun toFile = run("'" + retitle + "'");
  EXPECT_EQ(toFile.exitCode, 1);
  EXPECT_EQ(toFile.err, "kelpra-list: " + retitle + ": walk status 2 (file not found)\n");

  // The file half above has already been checked by now, so a machine without tmux skips only the
  // terminal half.
  if (!terminal::tmuxAvailable()) GTEST_SKIP() << "tmux is not installed";
  struct Case {
    std::string name;
    const char* locale;
    std::string shown;
  };
  // The same control character comes in two forms. In UTF-8 the bytes 302 233 encode U+009B, so
  // both are escaped while the printable C3 A9 before them stays. In the C locale the single byte
  // 233 is escaped. An octal escape takes at most three digits, so the 1 after \233 is ordinary
  // text.
  const Case cases[] = {
      {retitle, "C.UTF-8", "\\033]0;owned\\007.ZIP"},
      {"caf\xC3\xA9\302\2331m.ZIP", "C.UTF-8", "caf\xC3\xA9\\302\\2331m.ZIP"},
      {"\2331m.ZIP", "C", "\\2331m.ZIP"},
  };
  for (const Case& c : cases) {
    // Traces the escaped form, so a failure report does not send the raw control bytes to the
    // reader's own terminal.
    SCOPED_TRACE(c.shown);
    terminal::RunOptions options;
    options.workingDirectory = dir_.string();
    options.environment = {{"LC_ALL", c.locale}};
    const terminal::Pane pane =
        terminal::runInTerminal({KELPRA_BINARY_DIR "/bin/kelpra-list", c.name}, options);
    ASSERT_TRUE(pane.finished) << pane.text();
    EXPECT_EQ(pane.exitStatus, 1);
    EXPECT_EQ(pane.rowText(1), "kelpra-list: " + c.shown + ": walk status 2 (file not found)")
        << pane.text();
  }
}

}  // namespace
