/*
 * Checks the probe against a scratch tree holding a read-only file, directories, a FIFO and a
 * dangling symlink.
 */
#include "dos/entry_probe.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "testing/host_temp_tree.h"

namespace dos {
namespace {

TEST(EntryProbe, AnyEntryOfTheNameInAnyCaseAndOfAnyType) {
  HostTempTree tree;
  tree.write("file_id.diz", "x");
  tree.makeReadOnly("file_id.diz");
  tree.directory("Dir.Diz");
  ::mkfifo(tree.host("PIPE.DIZ").c_str(), 0644);
  ::symlink(tree.host("nowhere").c_str(), tree.host("dangle.diz").c_str());
  tree.directory("sub");
  tree.write("sub/LIST.BBS", "x");
  for (const char* name : {"FILE_ID.DIZ", "DIR.DIZ", "pipe.diz", "DANGLE.DIZ", "SUB\\list.bbs"})
    EXPECT_TRUE(entryNamedAnyCase(tree.dos(name))) << name;
  // FILE_ID.DI must not match as a prefix, and FILE_ID.DIZ lies in the root, not in SUB, so only
  // the named directory counts.
  for (const char* name : {"FILE_ID.DI", "OTHER.DIZ", "SUB\\FILE_ID.DIZ"})
    EXPECT_FALSE(entryNamedAnyCase(tree.dos(name))) << name;
  EXPECT_TRUE(entryNamedAnyCase(tree.dos("NODIR\\X"))) << "an unreadable directory is no proof";
}

}  // namespace
}  // namespace dos
