/*
 * Checks which files are passed over, and why, in a scratch directory that mixes good names,
 * unusable names and names differing only in case. Results are flattened into one string, so a
 * single comparison covers names, reasons and order.
 */
#include "upload/scan_passed_over.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "testing/scratch_tree.h"
#include "upload/scan.h"

namespace upload {
namespace {

class PassedOverArchives : public testing::ScratchTree {};

std::string shown(const std::vector<PassedOver>& passedOver) {
  std::string text;
  for (const PassedOver& file : passedOver)
    text += file.hostName + (file.reason == PassOverReason::caseTwin ? ":twin " : ":name ");
  return text;
}

TEST_F(PassedOverArchives, NamesDosCannotHoldAndLaterCaseTwins) {
  for (const char* name : {"GOOD.ZIP", "good.zip", "Good.Zip", "my upload.zip", "longername.ZIP",
                           "two.dots.zip", "nul.zip", "other.txt", "solo.zip"})
    put(name, "PK");
  // The directory comes first in byte order and holds the DOS name, so the regular file dir.zip is
  // a later twin although the scan lists no directories.
  std::filesystem::create_directory("DIR.ZIP");
  std::filesystem::create_directory("dirlong.zip.d");
  put("dir.zip", "waits behind a directory");
  std::filesystem::create_symlink("solo.zip", "link long.zip");

  // Capitals precede small letters in byte order, so GOOD.ZIP is the twin that the scan takes.
  EXPECT_EQ(shown(passedOverArchives("*.zip")),
            "Good.Zip:twin dir.zip:twin good.zip:twin longername.ZIP:name my upload.zip:name "
            "nul.zip:name two.dots.zip:name ");
  ArchiveTable table;
  EXPECT_EQ(scanArchives("*.zip", table), 2);  // GOOD.ZIP and SOLO.ZIP
}

TEST_F(PassedOverArchives, NothingPassedOverInATidyDirectory) {
  put("A.ZIP", "PK");
  EXPECT_TRUE(passedOverArchives("*.zip").empty());
}

}  // namespace
}  // namespace upload
