/*
 * Makes one directory of a temporary tree current and checks which DOS paths are recognised as
 * leading into it, by bare name, drive, absolute path, symlink and parent. The current directory
 * belongs to the whole process, so the fixture saves and restores it.
 */
#include "dos/current_directory.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "names/entry_lookup.h"
#include "testing/host_temp_tree.h"

namespace {

namespace fs = std::filesystem;

class CurrentDirectory : public ::testing::Test {
 protected:
  dos::EntryLookup lookup;
  void SetUp() override { saved_ = fs::current_path(); }
  // This runs before the members are destroyed, so the process has left the tree by the time tree_
  // goes.
  void TearDown() override { fs::current_path(saved_); }
  dos::HostTempTree tree_;
  fs::path saved_;
};

TEST_F(CurrentDirectory, EverySpellingOfTheCurrentDirectoryIsIt) {
  fs::create_directory(fs::path(tree_.host("incoming")));
  fs::create_directory(fs::path(tree_.host("bin")));
  fs::create_directory_symlink(fs::path(tree_.host("incoming")), fs::path(tree_.host("alias")));
  ASSERT_EQ(::chdir((fs::path(tree_.host("incoming"))).c_str()), 0);
  const std::string incoming = (fs::path(tree_.host("incoming"))).string();
  const std::string alias = (fs::path(tree_.host("alias"))).string();
  const std::string bin = (fs::path(tree_.host("bin"))).string();
  // INCOMING must reach the lower-case host directory through the lookup. MISSING resolves to no
  // directory, so the answer is false.
  const struct {
    std::string path;
    bool current;
  } cases[] = {
      {"PKZIP.EXE", true},           {".\\PKZIP.EXE", true},
      {"C:PKZIP.EXE", true},         {incoming + "\\PKZIP.EXE", true},
      {alias + "/PKZIP.EXE", true},  {"..\\INCOMING\\PKZIP.EXE", true},
      {bin + "\\PKZIP.EXE", false},  {"..\\PKZIP.EXE", false},
      {"MISSING\\PKZIP.EXE", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(dos::fileLeadsIntoCurrentDirectory(lookup, c.path), c.current) << c.path;
  EXPECT_TRUE(dos::isCurrentDirectory(lookup, ""));
  EXPECT_TRUE(dos::isCurrentDirectory(lookup, "."));
  EXPECT_TRUE(dos::isCurrentDirectory(lookup, alias));
  EXPECT_FALSE(dos::isCurrentDirectory(lookup, bin));
}

}  // namespace
