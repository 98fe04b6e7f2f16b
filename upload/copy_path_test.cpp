/*
 * Checks the path text rules at their edges, on plain strings with no file or fixture behind them.
 * Each limit is tried at the last length that passes and the first that fails.
 */
#include "upload/copy_path.h"

#include <gtest/gtest.h>

#include <string>

namespace upload {
namespace {

TEST(DirectoryPartOf, UpToTheLastSeparatorOrColon) {
  struct Case {
    const char* path;
    const char* directory;
  };
  // The last separator of any kind wins: in A:B\C the backslash comes after the colon, so the
  // drive stays in the directory part.
  const Case cases[] = {
      {"NAME.ZIP", ""},
      {"C:NAME.ZIP", "C:"},
      {"C:\\FILES\\NAME.ZIP", "C:\\FILES\\"},
      {"\\A\\B\\*.ZIP", "\\A\\B\\"},
      {"C:\\", "C:\\"},
      {"A:B\\C", "A:B\\"},
      {"../nodir/FILES.BBS", "../nodir/"},
      {"C:\\BBS/LISTS\\FILES.BBS", "C:\\BBS/LISTS\\"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(directoryPartOf(c.path), c.directory) << c.path;
}

TEST(CompletedDirectory, BackslashAddedUnlessEmptyOrEndingInSeparatorOrDrive) {
  // A file name is joined on, as a caller would, so a missing or doubled backslash shows in the
  // whole path.
  EXPECT_EQ(completedDirectory("C:\\FILES") + "NAME.ZIP", "C:\\FILES\\NAME.ZIP");
  EXPECT_EQ(completedDirectory("C:\\FILES\\") + "NAME.ZIP", "C:\\FILES\\NAME.ZIP");
  EXPECT_EQ(completedDirectory("D:") + "NAME.ZIP", "D:NAME.ZIP");
  EXPECT_EQ(completedDirectory("") + "NAME.ZIP", "NAME.ZIP");
  EXPECT_EQ(completedDirectory("FILES") + "NAME.ZIP", "FILES\\NAME.ZIP");
}

TEST(IsCopyPath, DirectoryOfAtMost52AndANameOf1To12) {
  // 3 for the drive and root, 48 letters and 1 backslash.
  const std::string dir52 = "C:\\" + std::string(48, 'D') + "\\";  // 52 with its final "\"
  ASSERT_EQ(dir52.size(), 52u);
  EXPECT_TRUE(isCopyPath(dir52 + "ABCDEFGH.ZIP"));
  EXPECT_FALSE(isCopyPath("C:\\" + std::string(49, 'D') + "\\A.ZIP"));
  EXPECT_TRUE(isCopyPath("A.ZIP"));
  EXPECT_FALSE(isCopyPath(""));
  EXPECT_FALSE(isCopyPath("C:\\FILES\\"));
  // 9 + 4 = 13 characters, one too many.
  EXPECT_FALSE(isCopyPath("C:\\FILES\\ABCDEFGHI.ZIP"));
}

TEST(IsSearchName, OneTo78Characters) {
  EXPECT_FALSE(isSearchName(""));
  EXPECT_TRUE(isSearchName("A"));
  EXPECT_TRUE(isSearchName(std::string(78, 'A')));
  EXPECT_FALSE(isSearchName(std::string(79, 'A')));
}

}  // namespace
}  // namespace upload
