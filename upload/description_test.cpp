/*
 * Runs the description functions against shell scripts standing in for PKUNZIP and PKZIP, and
 * judges them by three things: the lines returned, the report, and a log the scripts append to.
 * The fixture changes the process's current directory, PATH and TMPDIR, then makes the room; each
 * test writes what PKUNZIP is to extract into the file diz, calls extract, and expects an empty
 * room afterwards. The current directory plays the upload directory, so entries planted there must
 * be neither read, run nor removed.
 */
#include "upload/description.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "names/entry_lookup.h"
#include "testing/host_temp_tree.h"

namespace upload {
namespace {

using namespace std::string_literals;

// Stand-ins for PKUNZIP and PKZIP: shell scripts that log their arguments
// and what their standard input and output are, read their input to the
// end, and exit with a given status. The PKUNZIP stand-in can extract a
// prepared file as FILE_ID.DIZ.
class DescriptionTest : public testing::Test {
 protected:
  dos::EntryLookup lookup;
  void SetUp() override {
    previous_ = std::filesystem::current_path();
    // Copied into a string at once, because a later setenv may invalidate the pointer getenv gave.
    // An unset variable is kept as an empty string.
    previousPath_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    previousTemp_ = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
    tree_.directory("bin");
    tree_.directory("work");
    tree_.directory("tmp");
    ::setenv("TMPDIR", tree_.host("tmp").c_str(), 1);
    std::filesystem::current_path(tree_.host("work"));
    ::setenv("PATH", (tree_.host("bin") + ":" + previousPath_).c_str(), 1);
    // PKZIP is found by this configured path, not through PATH.
    settings_.pkzipPath = tree_.dos("bin\\PKZIP.EXE");
    program("pkunzip", "PKUNZIP", 0, true);
    program("PKZIP.EXE", "PKZIP", 0, false);
    std::string failure;
    // Made last, once TMPDIR names the test's own directory.
    room_ = dos::WorkRoom::make(lookup, {""}, failure);
    ASSERT_TRUE(room_.isOpen()) << failure;
  }
  void TearDown() override {
    // Lets go of the room while the tree and TMPDIR are still in place.
    room_ = dos::WorkRoom();
    std::filesystem::current_path(previous_);
    ::setenv("PATH", previousPath_.c_str(), 1);
    // An empty TMPDIR would leave the next test without a temporary directory.
    if (previousTemp_.empty())
      ::unsetenv("TMPDIR");
    else
      ::setenv("TMPDIR", previousTemp_.c_str(), 1);
  }

  // `extracts` is what the program does in its working directory when it
  // "extracts" (by default a copy of the prepared description).
  void program(const std::string& fileName, const std::string& label, int exitStatus, bool extracts,
               const std::string& extraction = "") {
    // The script logs one line: its label, each argument in brackets, so that a name with a blank
    // is seen to arrive whole, then the device and inode of its input and output and its working
    // directory. $$ stays the script's own process number inside $(...), where the output of stat
    // is a pipe, so the script's descriptors are the ones examined. `label` goes into a printf
    // format between single quotes and must hold neither a quote nor a percent sign.
    const std::string script =
        "#!/bin/sh\n"
        "in=$(stat -L -c %d:%i /proc/$$/fd/0)\n"
        "out=$(stat -L -c %d:%i /proc/$$/fd/1)\n"
        "{ printf '" +
        label +
        "'; for a in \"$@\"; do printf ' [%s]' \"$a\"; done;\n"
        "  echo \" in=$in out=$out cwd=$(pwd)\"; } >> " +
        tree_.host("log") +
        "\n"
        "cat > /dev/null\n"
        "echo \"(stand-in output)\"\n" +
        (extracts
             ? (extraction.empty() ? "cp " + tree_.host("diz") + " FILE_ID.DIZ" : extraction) + "\n"
             : "") +
        "exit " + std::to_string(exitStatus) + "\n";
    // The script is then made executable. Calling again with the same file name changes what that
    // program does from the next run on.
    tree_.write("bin/" + fileName, script);
    ::chmod(tree_.host("bin/" + fileName).c_str(), 0755);
  }

  // Device and inode in the form the scripts log them, so two names or descriptors of one file
  // compare equal.
  static std::string identity(const char* hostPath) {
    struct stat status {};
    ::stat(hostPath, &status);
    return std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino);
  }
  // What a program that inherits the test's standard output will log, be it a terminal, a pipe or
  // a file.
  static std::string ownOutput() {
    struct stat status {};
    ::fstat(STDOUT_FILENO, &status);
    return std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino);
  }

  // Steps out of the work directory before removing it and enters the new one afterwards: a
  // process left in a removed directory could no longer resolve relative names.
  void freshWork() {
    std::filesystem::current_path(tree_.host());
    std::filesystem::remove_all(tree_.host("work"));
    tree_.directory("work");
    std::filesystem::current_path(tree_.host("work"));
  }

  // Each call overwrites report_, so a test looks at it before the next extract.
  std::optional<DescriptionLines> extract(std::string_view archiveName) {
    return extractDescription(lookup, settings_, archiveName, room_, report_);
  }

  bool roomEmpty() const { return std::filesystem::is_empty(room_.hostPath()); }

  dos::HostTempTree tree_;
  Settings settings_;
  ExtractionReport report_;
  std::filesystem::path previous_;
  std::string previousPath_;
  std::string previousTemp_;
  dos::WorkRoom room_;
};

TEST_F(DescriptionTest, CommandLinesOfBothPkzipForms) {
  // Both work in the run's room and get the archive by its absolute path,
  // one argument whatever it holds.
  const std::string where = " cwd=" + room_.hostPath();
  const std::string toNull =
      " in=" + identity("/dev/null") + " out=" + identity("/dev/null") + where;
  // Only the direct form leaves PKZIP's output on the screen; its input is still the null device.
  const std::string toScreen = " in=" + identity("/dev/null") + " out=" + ownOutput() + where;
  // The tests pass the bare name; the programs must receive the absolute path, blank included, as
  // one argument.
  const std::string archive = std::filesystem::current_path().string() + "/Foo zip";
  const std::string unzip = "PKUNZIP [-e] [" + archive + "] [FILE_ID.DIZ]" + toNull + "\n";
  // The form is compared as text, so "02" is not "2" and gets -E with its output discarded, just
  // like an empty form.
  const struct {
    const char* pkzipForm;
    std::string log;
  } cases[] = {
      {"2", unzip + "PKZIP [-#E] [" + archive + "] [FILE_ID.DIZ]" + toScreen + "\n"},
      {"02", unzip + "PKZIP [-E] [" + archive + "] [FILE_ID.DIZ]" + toNull + "\n"},
      {"", unzip + "PKZIP [-E] [" + archive + "] [FILE_ID.DIZ]" + toNull + "\n"},
  };
  tree_.write("diz", "x");
  for (const auto& c : cases) {
    // Empties the log, so that each case compares its own two lines only.
    tree_.write("log");
    settings_.pkzipForm = c.pkzipForm;
    extract("Foo zip");
    EXPECT_EQ(tree_.read("log"), c.log) << "form " << c.pkzipForm;
  }
  // A look at the description runs PKUNZIP alone.
  tree_.write("log");
  EXPECT_EQ(lookAtDescription(lookup, "Foo zip", room_, report_), DescriptionLines{"x"});
  EXPECT_EQ(tree_.read("log"), unzip);
  EXPECT_TRUE(roomEmpty());
}

TEST_F(DescriptionTest, ReadsAndDeletesTheExtractedFile) {
  // Blanks after the text go and those before it stay. The last line holds only the 0x1A and
  // counts as an empty line.
  tree_.write("diz", "L1\r\n  L2  \r\n\x1a");
  EXPECT_EQ(extract("FOO.ZIP"), (DescriptionLines{"L1", "  L2", ""}));
  EXPECT_TRUE(roomEmpty());

  tree_.write("diz", "");
  // An empty file is still a description: an empty list, not nullopt.
  EXPECT_EQ(extract("FOO.ZIP"), DescriptionLines{});
  EXPECT_TRUE(roomEmpty());
}

// What PKUNZIP leaves in the room counts only as a regular file named
// FILE_ID.DIZ, never through a link; whatever else it leaves is cleared.
TEST_F(DescriptionTest, OnlyARegularFileOfTheRoomIsADescription) {
  tree_.write("diz", "own");
  tree_.write("elsewhere", "PLANTED");
  const struct {
    const char* what;
    std::string extraction;
    std::optional<DescriptionLines> lines;
  } cases[] = {
      {"read-only file", "cp " + tree_.host("diz") + " FILE_ID.DIZ; chmod 0444 FILE_ID.DIZ",
       DescriptionLines{"own"}},
      {"lower-case file", "cp " + tree_.host("diz") + " file_id.diz", DescriptionLines{"own"}},
      {"symlink", "ln -s " + tree_.host("elsewhere") + " FILE_ID.DIZ", std::nullopt},
      {"directory", "mkdir -p FILE_ID.DIZ/deep; chmod 0500 FILE_ID.DIZ", std::nullopt},
      {"FIFO", "mkfifo FILE_ID.DIZ", std::nullopt},
      {"other files beside it", "cp " + tree_.host("diz") + " FILE_ID.DIZ; mkdir junk; touch x",
       DescriptionLines{"own"}},
  };
  for (const auto& c : cases) {
    program("pkunzip", "PKUNZIP", 0, true, c.extraction);
    EXPECT_EQ(extract("FOO.ZIP"), c.lines) << c.what;
    EXPECT_TRUE(roomEmpty()) << c.what;
  }
  // The link's target was neither emptied nor removed along with the link.
  EXPECT_EQ(tree_.read("elsewhere"), "PLANTED");
}

TEST_F(DescriptionTest, OnlyTheFileLeftBehindDecides) {
  tree_.write("diz", "text");
  // `exitStatus` is PKUNZIP's. PKZIP, where present, exits with 1 in every case, which must change
  // nothing.
  const struct {
    const char* what;
    bool pkunzipThere;
    int exitStatus;
    bool extracts;
    bool alreadyThere;
    bool pkzipThere;
    bool found;
    ExtractionNote note;
  } cases[] = {
      {"failing PKUNZIP that extracted", true, 3, true, false, true, true,
       ExtractionNote::extracted},
      {"failing PKUNZIP", true, 3, false, false, true, false, ExtractionNote::pkunzipFailed},
      {"PKUNZIP that extracted nothing", true, 0, false, false, true, false,
       ExtractionNote::notExtracted},
      {"no PKUNZIP", false, 0, false, false, true, false, ExtractionNote::pkunzipNotFound},
      // A FILE_ID.DIZ of the current directory is not this archive's own.
      {"no PKUNZIP, a FILE_ID.DIZ in the current directory", false, 0, false, true, true, false,
       ExtractionNote::pkunzipNotFound},
      {"PKUNZIP that extracted nothing, a FILE_ID.DIZ in the current directory", true, 0, false,
       true, true, false, ExtractionNote::notExtracted},
      {"no PKZIP", true, 0, true, false, false, true, ExtractionNote::extracted},
  };
  for (const auto& c : cases) {
    // Both go first, so a program that the case calls absent is not left over from the case
    // before.
    std::filesystem::remove(tree_.host("bin/pkunzip"));
    std::filesystem::remove(tree_.host("bin/PKZIP.EXE"));
    if (c.pkunzipThere) program("pkunzip", "PKUNZIP", c.exitStatus, c.extracts);
    if (c.pkzipThere) program("PKZIP.EXE", "PKZIP", 1, false);
    for (const char* form : {"2", ""}) {
      if (c.alreadyThere) tree_.write("work/FILE_ID.DIZ", "planted");
      settings_.pkzipForm = form;
      const auto lines = extract("FOO.ZIP");
      EXPECT_EQ(lines.has_value(), c.found) << c.what << ", form " << form;
      if (c.found) {
        EXPECT_EQ(*lines, DescriptionLines{"text"}) << c.what;
      }
      // The file decides before the status does: with exit status 3 and a file in the room the
      // note is still `extracted`, and without the file it becomes pkunzipFailed.
      EXPECT_EQ(report_.note, c.note) << c.what;
      if (c.note == ExtractionNote::pkunzipFailed) {
        // The status reaches the report only when no description was found and PKUNZIP returned
        // more than 0.
        EXPECT_EQ(report_.exitStatus, 3);
      }
      EXPECT_TRUE(roomEmpty()) << c.what;
      if (c.alreadyThere) {
        EXPECT_EQ(tree_.read("work/FILE_ID.DIZ"), "planted") << c.what;
      }
    }
  }
}

// Nothing named FILE_ID.DIZ in the current directory, of any kind, is read,
// removed or in the way: it is not an upload.
TEST_F(DescriptionTest, AFileIdDizOfTheCurrentDirectoryIsLeftAlone) {
  tree_.write("diz", "own");
  const struct {
    const char* what;
    // A plain function pointer, so the lambdas capture nothing and get the tree as an argument.
    void (*plant)(dos::HostTempTree& tree);
  } cases[] = {
      {"file", [](dos::HostTempTree& tree) { tree.write("work/FILE_ID.DIZ", "PLANTED"); }},
      {"read-only file in lower case",
       [](dos::HostTempTree& tree) {
         tree.write("work/file_id.diz", "PLANTED");
         tree.makeReadOnly("work/file_id.diz");
       }},
      {"directory", [](dos::HostTempTree& tree) { tree.directory("work/FILE_ID.DIZ"); }},
      {"FIFO",
       [](dos::HostTempTree& tree) {
         ASSERT_EQ(::mkfifo(tree.host("work/File_Id.Diz").c_str(), 0644), 0);
       }},
      {"symlink",
       [](dos::HostTempTree& tree) {
         tree.write("elsewhere", "PLANTED");
         std::filesystem::create_symlink(tree.host("elsewhere"), tree.host("work/FILE_ID.DIZ"));
       }},
  };
  for (const auto& c : cases) {
    // The entry planted by the previous case, perhaps a FIFO or a link, must not stand beside the
    // new one.
    freshWork();
    c.plant(tree_);
    // The planted entry is the only one in the new directory, so the first one listed is it, in
    // whatever letter case it was made.
    const auto before = std::filesystem::directory_iterator(tree_.host("work"))->path();
    tree_.write("log");
    EXPECT_EQ(extract("FOO.ZIP"), DescriptionLines{"own"}) << c.what;
    // PKUNZIP does not contain the text PKZIP, so this shows that the second program ran too,
    // undisturbed by the planted entry.
    EXPECT_NE(tree_.read("log").find("PKZIP"), std::string::npos) << c.what;
    // symlink_status does not follow links, so a planted link is itself looked for, not its
    // target.
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(before))) << c.what;
  }
  EXPECT_EQ(tree_.read("elsewhere"), "PLANTED");
}

TEST_F(DescriptionTest, PkzipInTheCurrentDirectoryIsNeverRun) {
  tree_.write("diz", "own");
  // program() writes below bin, so this path puts the script into the work directory, beside the
  // uploads.
  program("../work/PKZIP.EXE", "UPLOADED-PKZIP", 0, false);
  const std::string work = tree_.host("work");
  // A second name for the work directory: comparing path texts would not recognise it as the
  // current one.
  std::filesystem::create_symlink(work, tree_.host("alias"));
  for (const std::string& line6 :
       {std::string("."), std::string(".\\"), tree_.dos("work"), tree_.dos("alias") + "\\"}) {
    std::string path = line6;
    if (path.back() != '\\') path += '\\';
    settings_.pkzipPath = path + "PKZIP.EXE";
    for (const char* form : {"2", ""}) {
      tree_.write("log");
      settings_.pkzipForm = form;
      EXPECT_EQ(extract("FOO.ZIP"), DescriptionLines{"own"}) << line6;
      EXPECT_EQ(tree_.read("log").find("UPLOADED-PKZIP"), std::string::npos) << line6;
      // PKUNZIP's line shows that the run took place and was logged, so the absence of the other
      // label means something.
      EXPECT_NE(tree_.read("log").find("PKUNZIP"), std::string::npos) << line6;
    }
  }
}

}  // namespace
}  // namespace upload
