// Creating only what is absent, and cutting a file back.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "dos/file.h"
#include "names/entry_lookup.h"
#include "testing/host_temp_tree.h"

namespace dos {
namespace {

// The dangling link is the sharpest case: a create that followed it would succeed and make
// "nowhere" on the host. NUL has no entry in the tree, yet it counts as existing too.
TEST(FileExclusive, CreateNewFileNeverTouchesAnExistingEntry) {
  EntryLookup lookup;
  HostTempTree tree;
  tree.write("files.bbs", "old entries");
  tree.directory("dir.bbs");
  ::symlink(tree.host("nowhere").c_str(), tree.host("dangle.bbs").c_str());
  File file;
  for (const char* name : {"FILES.BBS", "files.bbs", "DIR.BBS", "DANGLE.BBS", "NUL"})
    EXPECT_EQ(createNewFile(lookup, tree.dos(name), file), codes::fileExists) << name;
  EXPECT_FALSE(file.isOpen());
  EXPECT_EQ(tree.read("files.bbs"), "old entries");
  EXPECT_FALSE(tree.exists("nowhere"));

  // With the name free the same File object opens, so the refusals before left it usable.
  ASSERT_EQ(createNewFile(lookup, tree.dos("NEW.BBS"), file), 0);
  EXPECT_TRUE(file.isOpen());
  EXPECT_EQ(createNewFile(lookup, tree.dos("NODIR\\NEW.BBS"), file), codes::pathNotFound);
}

TEST(FileExclusive, TruncateCutsAndKeepsThePosition) {
  EntryLookup lookup;
  HostTempTree tree;
  tree.write("list", "0123456789");
  File file;
  ASSERT_EQ(openForWriting(lookup, tree.dos("LIST"), file), 0);
  // Position 8 lies beyond the new length of 4, so a cut that pulled the position back to the end
  // would show up as 4.
  ASSERT_EQ(seekFile(file, 8), 0);
  EXPECT_EQ(truncateFile(file, 4), 0);
  int64_t position = 0;
  EXPECT_EQ(filePosition(file, position), 0);
  EXPECT_EQ(position, 8);
  closeFile(file);
  EXPECT_EQ(tree.read("list"), "0123");
  // The close has already given up the descriptor, so the cut is refused.
  EXPECT_EQ(truncateFile(file, 0), codes::invalidHandle);
}

}  // namespace
}  // namespace dos
