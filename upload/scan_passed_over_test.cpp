/*
 * Checks how files the scan does not take are reported. The scan has to run first, because it
 * gives out the aliases that make long names and case twins visible to the search. Linked files
 * are then split between the two lists, and none may appear in both.
 */
#include "upload/scan_passed_over.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "names/entry_lookup.h"
#include "testing/scratch_tree.h"
#include "upload/scan.h"

namespace upload {
namespace {

class PassedOverArchives : public testing::ScratchTree {};

std::string shown(const std::vector<PassedOver>& passedOver) {
  std::string text;
  for (const PassedOver& file : passedOver) {
    // Any reason but otherNames prints as "?", so a file listed for the wrong reason cannot match
    // the expected text.
    text += file.hostName + ":" +
            (file.reason == PassOverReason::otherNames ? std::to_string(file.otherNames) : "?") +
            " ";
  }
  return text;
}

// Long names and twins go by aliases; what stays are files with other names,
// whatever their names, and no name beginning with "." is named at all.
TEST_F(PassedOverArchives, FilesWithOtherNamesAndNothingElse) {
  for (const char* name : {"GOOD.ZIP", "good.zip", "my upload.zip", "hard.zip", "Long Linked.zip",
                           ".hidden.zip", "other.txt"})
    put(name, "PK");
  std::filesystem::create_directory("DIR.ZIP");
  std::filesystem::create_directory("elsewhere");
  // The count leaves out the file's own name: hard.zip now has two names in all and is reported
  // with 1.
  ASSERT_EQ(link("hard.zip", "elsewhere/HARD.ZIP"), 0);
  ASSERT_EQ(link("Long Linked.zip", "elsewhere/a"), 0);
  ASSERT_EQ(link("Long Linked.zip", "elsewhere/b"), 0);
  std::filesystem::create_symlink("good.zip", "link long.zip");

  ArchiveTable table;
  std::vector<PassedOver> linked;
  // GOOD.ZIP, GOOD~1.ZIP, MYUPLO~1.ZIP
  EXPECT_EQ(scanArchives(lookup, Settings{}, "*.zip", table, &linked), 3);
  EXPECT_EQ(shown(linked), "HARD.ZIP:1 ");
  EXPECT_EQ(shown(passedOverArchives(lookup, "*.zip")), "Long Linked.zip:2 ");
}

TEST_F(PassedOverArchives, NothingPassedOverInATidyDirectory) {
  put("A.ZIP", "PK");
  put("a long name.zip", "PK");
  ArchiveTable table;
  // Both files are taken, the long name by its alias, so nothing is left to report.
  EXPECT_EQ(scanArchives(lookup, Settings{}, "*.zip", table), 2);
  EXPECT_TRUE(passedOverArchives(lookup, "*.zip").empty());
}

}  // namespace
}  // namespace upload
