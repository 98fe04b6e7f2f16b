#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "dos/directory.h"
#include "dos/file.h"
#include "dos/path.h"
#include "names/entry_lookup.h"
#include "testing/host_temp_tree.h"

namespace dos {
namespace {

// Last changed an hour ago: a change from now on shows in the stamp.
void settle(const std::string& host) {
  const timespec past[2] = {{std::time(nullptr) - 3600, 0}, {std::time(nullptr) - 3600, 0}};
  ::utimensat(AT_FDCWD, host.c_str(), past, 0);
}

class DirectoryIndex : public ::testing::Test {
 protected:
  EntryLookup lookup;
  void SetUp() override {
    tree_.directory("up");
    for (int i = 0; i < 50; ++i) tree_.write("up/file" + std::to_string(i) + ".zip", "x");
    settle(tree_.host("up"));
  }
  long readsSince(long start) const { return lookup.reads() - start; }
  // A file the run creates itself, as its staged files are: made on the
  // host under the name the index spells, then noted.
  void createNoted(const std::string& dosName) {
    const std::string host = hostPath(lookup, dosName);
    const int descriptor = ::open(host.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0644);
    ASSERT_GE(descriptor, 0) << host;
    ::close(descriptor);
    lookup.noteCreated(host);
  }
  HostTempTree tree_;
};

TEST_F(DirectoryIndex, ManyLookupsAndTheRunsOwnChangesReadTheDirectoryOnce) {
  const long start = lookup.reads();
  for (int i = 0; i < 50; ++i) {
    const std::string name = "FILE" + std::to_string(i) + ".ZIP";
    EXPECT_EQ(hostPath(lookup, tree_.dos("up\\" + name)),
              tree_.host("up/file" + std::to_string(i) + ".zip"));
    createNoted(tree_.dos("up\\NEW" + std::to_string(i) + ".ZIP"));
    ASSERT_EQ(deleteFile(lookup, tree_.dos("up\\" + name)), 0);
  }
  EXPECT_EQ(readsSince(start), 1);
  // What the index holds now is what the host holds.
  DirectorySearch search(lookup);
  FoundFile found;
  int listed = 0;
  for (int status = search.findFirst(tree_.dos("up\\*.ZIP"), found); status == 0;
       status = search.findNext(found)) {
    EXPECT_EQ(found.name.substr(0, 3), "NEW");
    ++listed;
  }
  EXPECT_EQ(listed, 50);
  EXPECT_EQ(readsSince(start), 1);
}

// Without change reports, someone else's change shows in the directory's
// stamp and costs one more read.
TEST_F(DirectoryIndex, SomeoneElsesChangeIsSeenByTheStamp) {
  lookup.allowWatches(false);
  tree_.directory("plain");
  settle(tree_.host("plain"));
  EXPECT_FALSE(fileExistsBySearch(lookup, tree_.dos("plain\\LATE.ZIP")));
  const long start = lookup.reads();
  EXPECT_FALSE(fileExistsBySearch(lookup, tree_.dos("plain\\LATE.ZIP")));
  EXPECT_EQ(readsSince(start), 0);
  tree_.write("plain/late.zip", "arrived");
  EXPECT_TRUE(fileExistsBySearch(lookup, tree_.dos("plain\\LATE.ZIP")));
  EXPECT_EQ(readsSince(start), 1);

  // A name the index holds but the host lost is looked for again.
  ::unlink(tree_.host("plain/late.zip").c_str());
  tree_.write("plain/LaTe.zip", "again");
  settle(tree_.host("plain"));
  EXPECT_EQ(hostPath(lookup, tree_.dos("plain\\late.ZIP")), tree_.host("plain/LaTe.zip"));
}

std::string listing(EntryLookup& lookup, const std::string& dosPattern) {
  DirectorySearch search(lookup);
  FoundFile found;
  std::string listed;
  for (int status = search.findFirst(dosPattern, found); status == 0;
       status = search.findNext(found))
    listed += found.name + " ";
  return listed;
}

// A directory on a local file system reports every change: someone else's
// creates, deletes and renames, case twins among them, are followed without
// reading it again, past the points where the index merges what it was told.
TEST_F(DirectoryIndex, SomeoneElsesChangesAreFollowedWithoutAnotherRead) {
  EXPECT_FALSE(fileExistsBySearch(lookup, tree_.dos("up\\LATE.ZIP")));
  const long start = lookup.reads();
  tree_.write("up/late.zip", "arrived");
  EXPECT_TRUE(fileExistsBySearch(lookup, tree_.dos("up\\LATE.ZIP")));
  for (int i = 0; i < 300; ++i) tree_.write("up/n" + std::to_string(i) + ".zip", "x");
  for (int i = 0; i < 50; ++i) ::unlink(tree_.host("up/file" + std::to_string(i) + ".zip").c_str());
  for (int i = 0; i < 300; i += 2)
    ::unlink(tree_.host("up/n" + std::to_string(i) + ".zip").c_str());
  ASSERT_EQ(::rename(tree_.host("up/late.zip").c_str(), tree_.host("up/Moved.zip").c_str()), 0);
  tree_.write("up/MOVED.ZIP", "twin");
  EXPECT_FALSE(fileExistsBySearch(lookup, tree_.dos("up\\LATE.ZIP")));
  EXPECT_EQ(hostPath(lookup, tree_.dos("up\\moved.zip")), tree_.host("up/MOVED.ZIP"));
  ::unlink(tree_.host("up/MOVED.ZIP").c_str());
  EXPECT_EQ(hostPath(lookup, tree_.dos("up\\moved.zip")), tree_.host("up/Moved.zip"));
  std::string expected;
  std::vector<std::string> names;
  for (int i = 1; i < 300; i += 2) names.push_back("N" + std::to_string(i) + ".ZIP");
  names.push_back("MOVED.ZIP");
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) expected += name + " ";
  EXPECT_EQ(listing(lookup, tree_.dos("up\\*.ZIP")), expected);
  EXPECT_EQ(readsSince(start), 0);
}

// The services answer a name a watched index lacks without asking the host:
// what someone else just created or removed is answered as the host holds it.
TEST_F(DirectoryIndex, ServicesAnswerSomeoneElsesCreateAndDeleteAtOnce) {
  EXPECT_FALSE(fileExistsBySearch(lookup, tree_.dos("up\\LATE.ZIP")));
  FileStamp stamp;
  File file;
  EXPECT_EQ(getFileStampOf(lookup, tree_.dos("up\\LATE.ZIP"), stamp), codes::fileNotFound);
  tree_.write("up/late.zip", "arrived");
  EXPECT_EQ(getFileStampOf(lookup, tree_.dos("up\\LATE.ZIP"), stamp), 0);
  EXPECT_EQ(stamp.size, 7);
  EXPECT_EQ(openForReading(lookup, tree_.dos("up\\LATE.ZIP"), file), 0);
  EXPECT_TRUE(sameFile(lookup, file, tree_.dos("up\\late.zip")));
  closeFile(file);
  ::unlink(tree_.host("up/late.zip").c_str());
  EXPECT_EQ(getFileStampOf(lookup, tree_.dos("up\\LATE.ZIP"), stamp), codes::fileNotFound);
  EXPECT_EQ(openForReading(lookup, tree_.dos("up\\LATE.ZIP"), file), codes::fileNotFound);
  EXPECT_EQ(deleteFile(lookup, tree_.dos("up\\LATE.ZIP")), codes::fileNotFound);
  EXPECT_EQ(openForReading(lookup, tree_.dos("up\\GONE\\LATE.ZIP"), file), codes::pathNotFound);
}

// More changes than the kernel keeps reports of: the dropped reports cost
// one more read, and the answers stay right.
TEST_F(DirectoryIndex, AFloodOfChangesCostsOneMoreRead) {
  long queued = 16384;
  if (FILE* limit = std::fopen("/proc/sys/fs/inotify/max_queued_events", "r")) {
    if (std::fscanf(limit, "%ld", &queued) != 1) queued = 16384;
    std::fclose(limit);
  }
  if (queued > 100000) GTEST_SKIP() << "a flood would take too long here";
  EXPECT_FALSE(fileExistsBySearch(lookup, tree_.dos("up\\LAST.ZIP")));
  const long start = lookup.reads();
  for (long i = 0; i <= queued; ++i) {
    const std::string name = tree_.host("up/f" + std::to_string(i));
    ::close(::open(name.c_str(), O_CREAT | O_WRONLY, 0644));
    ::unlink(name.c_str());
  }
  tree_.write("up/last.zip", "x");
  EXPECT_TRUE(fileExistsBySearch(lookup, tree_.dos("up\\LAST.ZIP")));
  EXPECT_EQ(readsSince(start), 1);
  EXPECT_TRUE(fileExistsBySearch(lookup, tree_.dos("up\\FILE7.ZIP")));
  EXPECT_EQ(readsSince(start), 1);
}

TEST_F(DirectoryIndex, CaseTwinsGiveTheFirstInByteOrder) {
  tree_.write("up/twin.zip", "lower");
  tree_.write("up/Twin.zip", "mixed");
  tree_.write("up/tWIN.ZIP", "other");
  EXPECT_EQ(hostPath(lookup, tree_.dos("up\\twin.Zip")), tree_.host("up/Twin.zip"));
  EXPECT_EQ(hostPath(lookup, tree_.dos("up\\twin.zip")), tree_.host("up/twin.zip")) << "exact wins";
  File file;
  ASSERT_EQ(openForReading(lookup, tree_.dos("up\\TWIN.ZIP"), file), 0);
  char bytes[8];
  std::size_t got = 0;
  ASSERT_EQ(readFile(file, bytes, sizeof bytes, got), 0);
  EXPECT_EQ(std::string(bytes, got), "mixed");
}

TEST_F(DirectoryIndex, TheRunsOwnDeletesAndCreatesKeepItAsTheHostHoldsIt) {
  tree_.write("up/Twin.zip", "first");
  tree_.write("up/twin.zip", "second");
  settle(tree_.host("up"));
  const long start = lookup.reads();
  ASSERT_EQ(deleteFile(lookup, tree_.dos("up\\TWIN.ZIP")), 0);
  EXPECT_EQ(hostPath(lookup, tree_.dos("up\\TWIN.ZIP")), tree_.host("up/twin.zip"));
  // A name deleted and created again under the same host name; then most of
  // the directory deleted, past the point where the index sweeps its dead.
  ASSERT_EQ(deleteFile(lookup, tree_.dos("up\\FILE45.ZIP")), 0);
  createNoted(tree_.dos("up\\file45.zip"));
  for (int i = 0; i < 40; ++i) {
    ASSERT_EQ(deleteFile(lookup, tree_.dos("up\\FILE" + std::to_string(i) + ".ZIP")), 0);
    EXPECT_EQ(hostPath(lookup, tree_.dos("up\\FILE49.ZIP")), tree_.host("up/file49.zip"));
    EXPECT_EQ(hostPath(lookup, tree_.dos("up\\FILE" + std::to_string(i) + ".ZIP")),
              tree_.host("up/FILE" + std::to_string(i) + ".ZIP"));
  }
  EXPECT_EQ(hostPath(lookup, tree_.dos("up\\FILE45.ZIP")), tree_.host("up/file45.zip"));
  DirectorySearch search(lookup);
  FoundFile found;
  std::string listed;
  for (int status = search.findFirst(tree_.dos("up\\*.ZIP"), found); status == 0;
       status = search.findNext(found))
    listed += found.name + " ";
  EXPECT_EQ(listed,
            "FILE40.ZIP FILE41.ZIP FILE42.ZIP FILE43.ZIP FILE44.ZIP FILE45.ZIP FILE46.ZIP "
            "FILE47.ZIP FILE48.ZIP FILE49.ZIP TWIN.ZIP ");
  EXPECT_EQ(readsSince(start), 1);
}

}  // namespace
}  // namespace dos

namespace dos {
namespace {

// A watched directory is found by its path without a stat; one moved away
// and replaced by another at that path is never taken for it.
TEST(WatchedPath, ADirectoryReplacedAtItsPathIsNotTakenForTheOld) {
  EntryLookup lookup;
  HostTempTree tree;
  tree.directory("up");
  tree.write("up/old.zip", "old");
  const std::string up = tree.host("up");
  ASSERT_TRUE(lookup.find(up, "OLD.ZIP"));
  ASSERT_TRUE(lookup.find(up, "OLD.ZIP"));  // the second from the watched index
  ASSERT_EQ(::rename(up.c_str(), tree.host("up.moved").c_str()), 0);
  tree.directory("up");
  tree.write("up/new.zip", "new");
  const auto found = lookup.find(up, "NEW.ZIP");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->name, "new.zip");
  EXPECT_FALSE(lookup.find(up, "OLD.ZIP"));
  EXPECT_TRUE(lookup.find(tree.host("up.moved"), "OLD.ZIP"));
}

}  // namespace
}  // namespace dos
