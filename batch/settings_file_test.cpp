/*
 * Checks how a configuration turns into settings or into an error code. The tests write real files
 * with relative names into a scratch directory, load them through batch::loadSettings with file
 * list creation left on, and compare the resulting fields, the code, or what then exists on the
 * disk. A code of 0 stands for a load that raised nothing. Loads within one test share the
 * directory, so a file list made by an earlier load is still there for the next.
 */
#include "batch/settings_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "names/entry_lookup.h"
#include "testing/scoped_temp_dir.h"
#include "types/error_code.h"

namespace fs = std::filesystem;

namespace {

class SettingsFile : public ::testing::Test {
 protected:
  dos::EntryLookup lookup;
  testing_support::ScopedTempDir scratch_{"kelpra-settings",
                                          testing_support::ScopedTempDir::Enter::yes};

  static void write(const std::string& name, const std::string& bytes) {
    std::ofstream(name, std::ios::binary) << bytes;
  }

  // The settings, or the error code the reading raised.
  std::pair<std::optional<Settings>, ErrorCode> load(const std::string& configName) {
    // A fatal error arrives here as an exception, so a stopped run becomes an empty optional with
    // its code and the test can go on to the next case.
    try {
      return {batch::loadSettings(lookup, configName), 0};
    } catch (const FatalError& error) {
      return {std::nullopt, error.code};
    }
  }

  // A configuration whose lines are `lines`, each ended by CR LF.
  std::pair<std::optional<Settings>, ErrorCode> loadLines(const std::vector<std::string>& lines) {
    std::string bytes;
    for (const std::string& line : lines) bytes += line + "\r\n";
    write("KELPRA.CFG", bytes);
    return load("KELPRA.CFG");
  }

  // The first six lines of a working configuration, then `rest`.
  Settings loadWith(std::vector<std::string> rest) {
    std::vector<std::string> lines = {
        "My BBS", "upload processing", "FILES.BBS", "UPLOADS", "FAILED", "C:\\BBS"};
    lines.insert(lines.end(), rest.begin(), rest.end());
    auto [settings, code] = loadLines(lines);
    EXPECT_EQ(code, 0);
    // EXPECT_EQ does not leave the function, so a failed load must still yield a value; default
    // settings stand in for the empty optional.
    return settings.value_or(Settings{});
  }
};

TEST_F(SettingsFile, MissingValuesStopTheRun) {
  EXPECT_EQ(loadLines({"a", "b"}).second, errors::noFileListPath);
  EXPECT_EQ(loadLines({"a", "b", "FILES.BBS", "U", "F"}).second, errors::noPkzipPath);
  EXPECT_EQ(loadLines({"a", "b", " \0 "}).second, errors::noFileListPath);
  EXPECT_EQ(load("MISSING.CFG").second, errors::noFileListPath);
  EXPECT_EQ(load("").second, errors::noFileListPath);
  write("LF.CFG", "a\nb\nFILES.BBS\nU\nF\nC:\\BBS\n");
  EXPECT_EQ(load("LF.CFG").second, errors::noFileListPath) << "LF alone ends no line";
  fs::create_directory("DIR.CFG");
  EXPECT_EQ(load("DIR.CFG").second, errors::noFileListPath);
}

TEST_F(SettingsFile, SixLinesGiveTheDefaults) {
  const Settings settings = loadWith({});
  EXPECT_EQ(settings.fileListPath, "FILES.BBS");
  EXPECT_EQ(settings.uploadDir, "UPLOADS");
  EXPECT_EQ(settings.failedDir, "FAILED");
  EXPECT_EQ(settings.pkzipPath, "C:\\BBS\\PKZIP.EXE");
  EXPECT_EQ(settings.pkzipForm, "");
  EXPECT_EQ(settings.sizeColumn, 14);
  EXPECT_EQ(settings.dateColumn, 24);
  EXPECT_EQ(settings.markColumn, 0);
  EXPECT_EQ(settings.descriptionColumn, 34);
  EXPECT_FALSE(settings.useTodaysDate);
}

TEST_F(SettingsFile, ValuesAreTrimmedOfBlanksAndNulOnly) {
  auto [settings, code] =
      loadLines({"", "", "\t", std::string(" U \0", 4), "  ", "C:\\BBS\\", " 2 "});
  ASSERT_EQ(code, 0);
  EXPECT_EQ(settings->fileListPath, "\t") << "a tab is not a blank";
  EXPECT_EQ(settings->uploadDir, "U");
  EXPECT_EQ(settings->failedDir, "");
  EXPECT_EQ(settings->pkzipPath, "C:\\BBS\\PKZIP.EXE");
  EXPECT_EQ(settings->pkzipForm, "2");
}

TEST_F(SettingsFile, PkzipDirectoryIsCompleted) {
  // Only a closing backslash counts as present, so "D:" gains one too and names the root of the
  // drive.
  const std::pair<const char*, const char*> cases[] = {
      {"C:\\BBS", "C:\\BBS\\PKZIP.EXE"},
      {"C:\\BBS\\", "C:\\BBS\\PKZIP.EXE"},
      {"D:", "D:\\PKZIP.EXE"},
      {"c:/bbs", "c:/bbs\\PKZIP.EXE"},
  };
  for (const auto& [line, path] : cases) {
    auto [settings, code] = loadLines({"", "", "FILES.BBS", "", "", line});
    ASSERT_EQ(code, 0);
    EXPECT_EQ(settings->pkzipPath, path) << line;
  }
}

TEST_F(SettingsFile, FormAndDateChoicesAreExact) {
  const std::pair<const char*, bool> dates[] = {{"T", true},  {" T ", true}, {"t", false},
                                                {"O", false}, {"TT", false}, {"", false}};
  for (const auto& [line, today] : dates)
    EXPECT_EQ(loadWith({"", "", "", "", "", "", line}).useTodaysDate, today) << line;
  // The form stays text and is never turned into a number, so "02" remains distinct from "2".
  const std::pair<const char*, const char*> forms[] = {
      {"2", "2"}, {" 2 ", "2"}, {"02", "02"}, {"2x", "2x"}};
  for (const auto& [line, form] : forms) EXPECT_EQ(loadWith({line}).pkzipForm, form) << line;
}

TEST_F(SettingsFile, ColumnsAreSixteenBitNumbersWithDefaults) {
  // Values wrap at 16 bits before the default is chosen: 70000 - 65536 = 4464 is kept, while 65536
  // wraps to 0 and so becomes 14. A negative column passes through unchanged.
  const std::pair<const char*, int16_t> cases[] = {
      {"0", 14},   {"letters", 14}, {"", 14},   {"-5", -5},    {"70000", 4464},
      {"+20", 20}, {"20abc", 20},   {" 7 ", 7}, {"65536", 14}, {"-", 14},
  };
  for (const auto& [line, column] : cases)
    EXPECT_EQ(loadWith({"", "", line}).sizeColumn, column) << line;
  const Settings settings = loadWith({"", "", "5", "0", "0", "0"});
  EXPECT_EQ(settings.dateColumn, 24);
  EXPECT_EQ(settings.markColumn, 0) << "the mark column has no default";
  EXPECT_EQ(settings.descriptionColumn, 34);
  EXPECT_EQ(loadWith({"", "", "", "", "32"}).markColumn, 32);
}

TEST_F(SettingsFile, FoundAnywhereInAnyCase) {
  write("kelpra.cfg", "a\r\nb\r\nFILES.BBS\r\nU\r\nF\r\nC:\\BBS\r\n");
  auto [settings, code] = load("KELPRA.CFG");
  EXPECT_EQ(code, 0);
  fs::create_directory("Sub");
  write("Sub/CFG.TXT", "a\r\nb\r\nlist\r\n");
  EXPECT_EQ(load(".\\SUB\\cfg.txt").second, errors::noPkzipPath);
}

TEST_F(SettingsFile, FileListIsCreatedWhenMissingAndNeverEmptied) {
  loadLines({"", "", "FILES.BBS", "", "", ""});  // stops at line 6
  ASSERT_TRUE(fs::exists("FILES.BBS")) << "created before line 6 is read";
  EXPECT_EQ(fs::file_size("FILES.BBS"), 0u);

  write("files-list.txt", "old entries\r\n");  // a name DOS could not hold
  loadWith({});
  // The search misses this name, so the exclusive create is tried and fails on the existing file.
  // Its 13 bytes, 11 characters and CR LF, must survive.
  loadLines({"", "", "files-list.txt", "", "", "C:\\"});
  EXPECT_EQ(fs::file_size("files-list.txt"), 13u);

  loadLines({"", "", "NODIR\\FILES.BBS", "", "", "C:\\"});
  EXPECT_FALSE(fs::exists("NODIR")) << "a failed create is ignored";
}

}  // namespace
