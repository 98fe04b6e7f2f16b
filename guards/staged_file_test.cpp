/*
 * Follows staged files through their whole life in a real directory: created under a temporary
 * name, then published, refused, abandoned or swept. After each step the test compares the
 * directory's full list of names, so a leftover temporary file shows up as well as a missing
 * result.
 */
#include "guards/staged_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "names/entry_lookup.h"
#include "testing/host_temp_tree.h"

namespace dos {
namespace {

namespace fs = std::filesystem;

std::set<std::string> namesIn(const std::string& directory) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory))
    names.insert(entry.path().filename().string());
  return names;
}

// A failed ASSERT here leaves this helper alone; the calling test is marked failed but runs on.
void write(File& file, const std::string& bytes) {
  std::size_t written = 0;
  ASSERT_EQ(writeFile(file, bytes.data(), bytes.size(), written), 0);
}

TEST(StagedFile, TakesItsNameOnlyWholeAndNeverReplacesOne) {
  EntryLookup lookup;
  HostTempTree tree;
  tree.directory("out");
  {
    StagedFile staged(lookup);
    File file;
    ASSERT_EQ(staged.create(tree.dos("out\\NEW.ZIP"), file), 0);
    write(file, "whole");
    const std::set<std::string> during = namesIn(tree.host("out"));
    ASSERT_EQ(during.size(), 1u);
    // rfind from position 0 can match at the very start only, so 0 means the name begins with the
    // prefix.
    EXPECT_EQ(during.begin()->rfind(".kelpra-", 0), 0u) << *during.begin();
    closeFile(file);
    EXPECT_EQ(staged.publish(), 0);
  }
  EXPECT_EQ(namesIn(tree.host("out")), (std::set<std::string>{"NEW.ZIP"}));
  EXPECT_EQ(tree.read("out/NEW.ZIP"), "whole");

  // A name taken in any letter case, or by a directory, stays as it was.
  tree.write("out/old.zip", "published");
  tree.directory("out/DIR.ZIP");
  for (const char* name : {"out\\OLD.ZIP", "out\\DIR.ZIP"}) {
    StagedFile staged(lookup);
    File file;
    // A taken name does not stop the create; the refusal comes at publish, which also removes the
    // temporary file.
    ASSERT_EQ(staged.create(tree.dos(name), file), 0);
    write(file, "other");
    EXPECT_EQ(staged.publish(), codes::fileExists) << name;
  }
  EXPECT_EQ(tree.read("out/old.zip"), "published");
  EXPECT_EQ(namesIn(tree.host("out")), (std::set<std::string>{"DIR.ZIP", "NEW.ZIP", "old.zip"}));

  {
    // Never published, so leaving the scope has to remove the temporary file.
    StagedFile abandoned(lookup);
    File file;
    ASSERT_EQ(abandoned.create(tree.dos("out\\GONE.ZIP"), file), 0);
  }
  EXPECT_FALSE(tree.exists("out/GONE.ZIP"));
  EXPECT_EQ(namesIn(tree.host("out")).size(), 3u) << "no temporary file left";

  StagedFile nowhere(lookup);
  File file;
  EXPECT_EQ(nowhere.create(tree.dos("missing\\X.ZIP"), file), codes::pathNotFound);
}

// The sweep takes what a killed run left, never what a live run writes.
TEST(StagedFile, SweepRemovesOnlyAbandonedTemporaryFiles) {
  EntryLookup lookup;
  HostTempTree tree;
  tree.directory("out");
  tree.write("out/.kelpra-killed", "partial");
  tree.write("out/.other", "not ours");
  tree.write("out/KEEP.ZIP", "published");
  tree.directory("out/.kelpra-dir");
  StagedFile live(lookup);
  File file;
  ASSERT_EQ(live.create(tree.dos("out\\LIVE.ZIP"), file), 0);
  // Holds five names: the four made above and the live temporary file. The sweep must take exactly
  // one, passing over the directory despite its prefix.
  const std::set<std::string> before = namesIn(tree.host("out"));

  sweepStagedFiles(lookup, tree.dos("out"));
  std::set<std::string> expected = before;
  expected.erase(".kelpra-killed");
  EXPECT_EQ(namesIn(tree.host("out")), expected);
  // Closing `file` does not free the lock, which `live` keeps through its own duplicate of the
  // descriptor.
  closeFile(file);
  EXPECT_EQ(live.publish(), 0);
  EXPECT_EQ(tree.read("out/LIVE.ZIP"), "");
}

}  // namespace
}  // namespace dos
