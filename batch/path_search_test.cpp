/*
 * Tests the search in two layers: pathCandidates as plain text work on a table of cases, and
 * findOnPath against real files with PATH set by each test. The fixture enters a scratch directory
 * first, so bare names are looked up there, and puts the old PATH back afterwards.
 */
#include "batch/path_search.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "names/entry_lookup.h"
#include "testing/scoped_temp_dir.h"

namespace fs = std::filesystem;
using Candidates = std::vector<std::string>;

namespace {

// The current directory leads because the list starts with ";". For each directory all three
// extensions are tried before the next one, so CFG with one directory gives 3 + 3 = 6 candidates.
TEST(PathCandidates, DirectoriesOutsideExtensionsInside) {
  // Empty elements count except after a final ";": a path of ";;" becomes ";;;" and gives the bare
  // name three times, while "C:\DOS;" adds nothing at its end. Blanks are kept, a colon does not
  // separate, and the dots of "..\CFG" already rule out the extensions.
  const struct {
    const char* name;
    const char* path;
    Candidates candidates;
  } cases[] = {
      {"CFG.TXT", "", {"CFG.TXT"}},
      {"CFG.TXT", "C:\\DOS;C:\\BBS", {"CFG.TXT", "C:\\DOS\\CFG.TXT", "C:\\BBS\\CFG.TXT"}},
      {"CFG",
       "C:\\DOS",
       {"CFG.COM", "CFG.EXE", "CFG.BAT", "C:\\DOS\\CFG.COM", "C:\\DOS\\CFG.EXE",
        "C:\\DOS\\CFG.BAT"}},
      {"CFG.TXT", "C:;C:\\;C:\\BBS", {"CFG.TXT", "C:CFG.TXT", "C:\\CFG.TXT", "C:\\BBS\\CFG.TXT"}},
      {"CFG.TXT",
       "C:\\DOS;;C:\\BBS",
       {"CFG.TXT", "C:\\DOS\\CFG.TXT", "CFG.TXT", "C:\\BBS\\CFG.TXT"}},
      {"CFG.TXT", "C:\\DOS;", {"CFG.TXT", "C:\\DOS\\CFG.TXT"}},
      {"CFG.TXT", ";;", {"CFG.TXT", "CFG.TXT", "CFG.TXT"}},
      {"CFG.TXT", "C:\\DOS;X", {"CFG.TXT", "C:\\DOS\\CFG.TXT", "X\\CFG.TXT"}},
      {"CFG.TXT", "C:\\DOS; C:\\BBS", {"CFG.TXT", "C:\\DOS\\CFG.TXT", " C:\\BBS\\CFG.TXT"}},
      {"..\\CFG", "C:\\DOS", {"..\\CFG", "C:\\DOS\\..\\CFG"}},
      {"D:\\BBS\\CFG.TXT", "C:\\DOS", {"D:\\BBS\\CFG.TXT", "C:\\DOS\\D:\\BBS\\CFG.TXT"}},
      {"CFG.TXT", "/usr/bin:/bin", {"CFG.TXT", "/usr/bin:/bin\\CFG.TXT"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(batch::pathCandidates(c.name, c.path), c.candidates) << c.name << " | " << c.path;
}

class FindOnPath : public ::testing::Test {
 protected:
  dos::EntryLookup lookup;
  void SetUp() override {
    // Stays empty when PATH was not set, so TearDown can tell an unset PATH from an empty one.
    if (const char* path = getenv("PATH")) previousPath_ = path;
    fs::create_directories("bbs");
    fs::create_directories("dos");
  }
  void TearDown() override {
    if (previousPath_)
      setenv("PATH", previousPath_->c_str(), 1);
    else
      unsetenv("PATH");
  }
  static void touch(const fs::path& name) { std::ofstream(name) << "x"; }
  std::string dir(const char* name) const { return (scratch_.path() / name).string(); }

  // Built before SetUp runs, so the two directories are created inside it.
  testing_support::ScopedTempDir scratch_{"kelpra-path",
                                          testing_support::ScopedTempDir::Enter::yes};
  std::optional<std::string> previousPath_;
};

TEST_F(FindOnPath, CurrentDirectoryFirstThenEachElement) {
  unsetenv("PATH");
  EXPECT_EQ(batch::findOnPath(lookup, "CFG.TXT"), "");
  touch("bbs/cfg.txt");
  touch("dos/CFG.TXT");
  setenv("PATH", (dir("dos") + ";" + dir("bbs")).c_str(), 1);
  EXPECT_EQ(batch::findOnPath(lookup, "CFG.TXT"), dir("dos") + "\\CFG.TXT");
  setenv("PATH", dir("bbs").c_str(), 1);
  // The file is cfg.txt on disk, but the result keeps the spelling of the candidate.
  EXPECT_EQ(batch::findOnPath(lookup, "CFG.TXT"), dir("bbs") + "\\CFG.TXT") << "host case ignored";
  // A file in the current directory wins over one in PATH.
  touch("CFG.TXT");
  EXPECT_EQ(batch::findOnPath(lookup, "CFG.TXT"), "CFG.TXT");
}

TEST_F(FindOnPath, NameWithoutDotTakesOnlyProgramExtensions) {
  unsetenv("PATH");
  touch("CFG");
  EXPECT_EQ(batch::findOnPath(lookup, "CFG"), "") << "the bare name is never tried";
  touch("CFG.BAT");
  touch("CFG.EXE");
  // .EXE is tried before .BAT, whichever file was made first.
  EXPECT_EQ(batch::findOnPath(lookup, "CFG"), "CFG.EXE");
  touch("bbs/CFG.COM");
  setenv("PATH", dir("bbs").c_str(), 1);
  // CFG.COM would win within one directory, but the current directory is gone through with all its
  // extensions first.
  EXPECT_EQ(batch::findOnPath(lookup, "CFG"), "CFG.EXE")
      << "directories outside, extensions inside";
}

// A directory of the right name is no match, and a read-only file is. A pattern that matches
// hidden.cfg comes back as the pattern, not as the file's name.
TEST_F(FindOnPath, OnlyFilesCountAndWildcardsComeBackAsTyped) {
  unsetenv("PATH");
  fs::create_directory("CFG.TXT");
  EXPECT_EQ(batch::findOnPath(lookup, "CFG.TXT"), "");
  touch("hidden.cfg");
  chmod("hidden.cfg", 0444);
  EXPECT_EQ(batch::findOnPath(lookup, "HIDDEN.CFG"), "HIDDEN.CFG");
  EXPECT_EQ(batch::findOnPath(lookup, "HID*.*"), "HID*.*");
  touch("bbs/x.cfg");
  EXPECT_EQ(batch::findOnPath(lookup, "BBS\\X.CFG"), "BBS\\X.CFG");
}

// 5000 absent directories and a last element of 100000 characters must end in an empty result like
// any other miss.
TEST_F(FindOnPath, HugePathEndsSilently) {
  std::string path;
  for (int i = 0; i < 5000; ++i) path += "C:\\NO\\SUCH\\DIR" + std::to_string(i) + ";";
  path += std::string(100000, 'x');
  setenv("PATH", path.c_str(), 1);
  EXPECT_EQ(batch::findOnPath(lookup, "CFG.TXT"), "");
}

}  // namespace
