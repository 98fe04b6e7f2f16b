#include "guards/work_room.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "names/entry_lookup.h"
#include "testing/host_temp_tree.h"

namespace dos {
namespace {

namespace fs = std::filesystem;

class WorkRoomTest : public testing::Test {
 protected:
  EntryLookup lookup;
  void SetUp() override {
    previous_ = fs::current_path();
    previousTemp_ = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
    tree_.directory("tmp");
    tree_.directory("incoming/below");
    tree_.directory("files");
    fs::current_path(tree_.host("incoming"));
    ::setenv("TMPDIR", tree_.host("tmp").c_str(), 1);
  }
  void TearDown() override {
    fs::current_path(previous_);
    // An empty TMPDIR would leave the next test without a temporary directory.
    if (previousTemp_.empty())
      ::unsetenv("TMPDIR");
    else
      ::setenv("TMPDIR", previousTemp_.c_str(), 1);
  }

  WorkRoom make(std::string& failure) {
    return WorkRoom::make(lookup, {"", tree_.dos("files")}, failure);
  }

  HostTempTree tree_;
  fs::path previous_;
  std::string previousTemp_;
};

TEST_F(WorkRoomTest, APrivateDirectoryUnderTmpdirGoneWithAllItHolds) {
  std::string failure;
  std::string path;
  {
    WorkRoom room = make(failure);
    ASSERT_TRUE(room.isOpen()) << failure;
    path = room.hostPath();
    EXPECT_EQ(fs::path(path).parent_path(), fs::canonical(tree_.host("tmp")));
    struct stat status {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    // What a program may leave: read-only files, a locked-down directory.
    fs::create_directories(path + "/deep/deeper");
    tree_.write(fs::relative(path + "/deep/deeper/x", tree_.host()).string(), "x");
    ::chmod((path + "/deep").c_str(), 0500);
    EXPECT_EQ(::symlink(tree_.host("files").c_str(), (path + "/link").c_str()), 0);
    EXPECT_TRUE(room.clear());
    EXPECT_TRUE(fs::is_empty(path));
    fs::create_directory(path + "/again");
  }
  EXPECT_FALSE(fs::exists(path));
  EXPECT_TRUE(fs::exists(tree_.host("files"))) << "a link is removed, never followed";
}

TEST_F(WorkRoomTest, NoRoomWhereTmpdirIsMissingOrLiesInADirectoryTheRunServes) {
  const struct {
    std::string tmpdir;
    const char* says;
  } cases[] = {
      {tree_.host("nowhere"), "does not exist"},
      {tree_.host("incoming"), "lies in a directory uploads pass through"},
      {tree_.host("incoming/below"), "lies in a directory uploads pass through"},
      {"below", "lies in a directory uploads pass through"},
      {tree_.host("files"), "lies in a directory uploads pass through"},
  };
  for (const auto& c : cases) {
    ::setenv("TMPDIR", c.tmpdir.c_str(), 1);
    std::string failure;
    const WorkRoom room = make(failure);
    EXPECT_FALSE(room.isOpen()) << c.tmpdir;
    EXPECT_NE(failure.find(c.says), std::string::npos) << failure;
    EXPECT_NE(failure.find("TMPDIR="), std::string::npos) << failure;
  }
  EXPECT_TRUE(fs::is_empty(tree_.host("incoming/below")));
  EXPECT_TRUE(fs::is_empty(tree_.host("files")));
}

TEST_F(WorkRoomTest, OnlyARegularFileOpensNeverThroughALink) {
  std::string failure;
  WorkRoom room = make(failure);
  ASSERT_TRUE(room.isOpen()) << failure;
  const std::string path = room.hostPath();
  tree_.write("outside", "outside");
  const struct {
    const char* what;
    std::string make;
    int status;
  } cases[] = {
      {"file", "printf own > FILE_ID.DIZ", 0},
      {"file in other letter case", "printf own > file_id.diz", 0},
      {"read-only file", "printf own > FILE_ID.DIZ; chmod 0444 FILE_ID.DIZ", 0},
      {"symlink", "ln -s " + tree_.host("outside") + " FILE_ID.DIZ", codes::accessDenied},
      {"FIFO", "mkfifo FILE_ID.DIZ", codes::accessDenied},
      {"directory", "mkdir FILE_ID.DIZ", codes::accessDenied},
      {"nothing", "true", codes::fileNotFound},
  };
  for (const auto& c : cases) {
    room.clear();
    ASSERT_EQ(std::system(("cd '" + path + "' && " + c.make).c_str()), 0) << c.what;
    File file;
    EXPECT_EQ(room.takeOut("FILE_ID.DIZ", file), c.status) << c.what;
    EXPECT_TRUE(fs::is_empty(path)) << c.what;
    if (c.status == 0) {
      char bytes[8] = {};
      std::size_t got = 0;
      EXPECT_EQ(readFile(file, bytes, sizeof bytes, got), 0);
      EXPECT_EQ(std::string(bytes, got), "own") << c.what;
    }
  }
}

// Among case twins the room takes the entry the lookup would name in any
// other directory holding the same entries.
TEST_F(WorkRoomTest, CaseTwinsAreChosenAsTheLookupChooses) {
  std::string failure;
  WorkRoom room = make(failure);
  ASSERT_TRUE(room.isOpen()) << failure;
  const std::string path = room.hostPath();
  const struct {
    const char* what;
    std::vector<std::string> names;
    const char* taken;
  } cases[] = {
      {"the exact name", {"File_Id.Diz", "FILE_ID.DIZ", "file_id.diz"}, "FILE_ID.DIZ"},
      {"the first twin in byte order",
       {"file_id.diz", "File_Id.Diz", "FILE_id.diz"},
       "FILE_id.diz"},
      {"one twin", {"file_id.diz"}, "file_id.diz"},
  };
  for (const auto& c : cases) {
    const std::string listed = std::string("listed-") + std::to_string(&c - cases);
    tree_.directory(listed);
    for (const std::string& name : c.names) {
      tree_.write(fs::relative(path + "/" + name, tree_.host()).string(), name);
      tree_.write(listed + "/" + name, name);
    }
    const auto found = lookup.find(tree_.host(listed), "FILE_ID.DIZ");
    ASSERT_TRUE(found) << c.what;
    EXPECT_EQ(found->name, c.taken) << c.what;
    File file;
    ASSERT_EQ(room.takeOut("FILE_ID.DIZ", file), 0) << c.what;
    char bytes[16] = {};
    std::size_t got = 0;
    EXPECT_EQ(readFile(file, bytes, sizeof bytes, got), 0);
    EXPECT_EQ(std::string(bytes, got), c.taken) << c.what;
    EXPECT_TRUE(fs::is_empty(path)) << c.what;
  }
}

// A room is taken as empty for the next program only when its last emptying
// left nothing and no program was given it since: what one program left,
// or what could not be removed, is never found by the next.
TEST_F(WorkRoomTest, WhatWasLeftIsGoneBeforeTheNextProgram) {
  std::string failure;
  WorkRoom room = make(failure);
  ASSERT_TRUE(room.isOpen()) << failure;
  const std::string path = room.hostPath();
  EXPECT_GE(room.readyForProgram(), 0);
  EXPECT_TRUE(fs::is_empty(path));
  tree_.write(fs::relative(path + "/FILE_ID.DIZ", tree_.host()).string(), "left");
  room.readyForProgram();
  EXPECT_TRUE(fs::is_empty(path)) << "left by a program that was given the room";

  // A file that cannot be removed (immutable) outlasts the emptying that
  // follows a program; once it can be, the next program finds the room empty.
  const std::string stuck = tree_.write(fs::relative(path + "/stuck", tree_.host()).string(), "x");
  const int descriptor = ::open(stuck.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(descriptor, 0);
  int flags = 0;
  if (::ioctl(descriptor, FS_IOC_GETFLAGS, &flags) != 0) flags = -1;
  const int before = flags;
  flags |= FS_IMMUTABLE_FL;
  if (before == -1 || ::ioctl(descriptor, FS_IOC_SETFLAGS, &flags) != 0) {
    ::close(descriptor);
    GTEST_SKIP() << "no immutable files here";
  }
  File file;
  EXPECT_EQ(room.takeOut("FILE_ID.DIZ", file), codes::fileNotFound);
  flags = before;
  ASSERT_EQ(::ioctl(descriptor, FS_IOC_SETFLAGS, &flags), 0);
  ::close(descriptor);
  EXPECT_TRUE(fs::exists(stuck));
  room.readyForProgram();
  EXPECT_TRUE(fs::is_empty(path)) << "what an emptying could not remove";
}

}  // namespace
}  // namespace dos

namespace dos {
namespace {

// Where another user could rename in the parent, the room could be swapped
// for one of theirs: no room is made there, and nothing is left.
TEST_F(WorkRoomTest, NoRoomInAParentAnotherUserMayRenameIn) {
  const uid_t stranger = 65534;
  const struct {
    const char* what;
    mode_t mode;
    bool stranger;
    const char* says;  // "" when a room is made
  } cases[] = {
      {"world-writable", 0777, false, "may be written by other users and has no sticky bit"},
      {"group-writable", 0770, false, "may be written by other users and has no sticky bit"},
      {"world-writable with the sticky bit", 01777, false, ""},
      {"the run's own", 0755, false, ""},
      {"another user's", 0755, true, "belongs to user 65534"},
      {"another user's with the sticky bit", 01777, true, "belongs to user 65534"},
  };
  bool strangerLeftOut = false;
  for (const auto& c : cases) {
    const std::string parent = tree_.directory(std::string("parent-") + c.what);
    ASSERT_EQ(::chmod(parent.c_str(), c.mode), 0);
    if (c.stranger && (::geteuid() != 0 || ::chown(parent.c_str(), stranger, stranger) != 0)) {
      strangerLeftOut = true;
      continue;
    }
    ::setenv("TMPDIR", parent.c_str(), 1);
    std::string failure;
    const WorkRoom room = make(failure);
    if (*c.says == '\0') {
      EXPECT_TRUE(room.isOpen()) << c.what << ": " << failure;
      continue;
    }
    EXPECT_FALSE(room.isOpen()) << c.what;
    EXPECT_NE(failure.find(c.says), std::string::npos) << c.what << ": " << failure;
    EXPECT_NE(failure.find("TMPDIR=" + parent), std::string::npos) << failure;
    EXPECT_TRUE(fs::is_empty(parent)) << c.what;
  }
  if (strangerLeftOut) GTEST_SKIP() << "another user's parents need root to be made";
}

// A room is locked while its run lives; the next run removes the rooms of
// killed runs, and only those.
TEST_F(WorkRoomTest, TheNextRoomRemovesTheRoomsOfKilledRunsOnly) {
  const std::string tmp = tree_.host("tmp");
  tree_.directory("outside");
  tree_.write("outside/kept", "kept");
  // A killed run's room, with what a program left.
  tree_.directory("tmp/kelpra-Kil1ed/deep");
  tree_.write("tmp/kelpra-Kil1ed/deep/FILE_ID.DIZ", "left");
  ASSERT_EQ(::symlink(tree_.host("outside").c_str(), (tmp + "/kelpra-Kil1ed/link").c_str()), 0);
  // Not rooms: a link, a file, other names, another user's directory.
  ASSERT_EQ(::symlink(tree_.host("outside").c_str(), (tmp + "/kelpra-Link01").c_str()), 0);
  tree_.write("tmp/kelpra-File01", "file");
  tree_.directory("tmp/kelpra-toolong");
  tree_.directory("tmp/kelpra-ab.def");
  tree_.directory("tmp/other-Abc123");
  const bool asRoot = ::geteuid() == 0;
  if (asRoot) {
    tree_.directory("tmp/kelpra-Strngr");
    ASSERT_EQ(::chown((tmp + "/kelpra-Strngr").c_str(), 65534, 65534), 0);
  }

  std::string failure;
  const WorkRoom live = make(failure);
  ASSERT_TRUE(live.isOpen()) << failure;
  const int probe = ::open(live.hostPath().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(probe, 0);
  EXPECT_NE(::flock(probe, LOCK_EX | LOCK_NB), 0) << "a live run's room is locked";
  ::close(probe);
  EXPECT_TRUE(fs::exists(tmp + "/kelpra-Kil1ed")) << "a check's room leaves them";

  const WorkRoom next = WorkRoom::make(lookup, {""}, failure, WorkRoom::KilledRooms::removed);
  ASSERT_TRUE(next.isOpen()) << failure;
  std::set<std::string> left;
  for (const auto& entry : fs::directory_iterator(tmp)) left.insert(entry.path().filename());
  std::set<std::string> expected = {"kelpra-Link01",
                                    "kelpra-File01",
                                    "kelpra-toolong",
                                    "kelpra-ab.def",
                                    "other-Abc123",
                                    fs::path(live.hostPath()).filename(),
                                    fs::path(next.hostPath()).filename()};
  if (asRoot) expected.insert("kelpra-Strngr");
  EXPECT_EQ(left, expected);
  EXPECT_EQ(tree_.read("outside/kept"), "kept") << "a link is never followed";
}

// Only the room's owner can rename in a safe parent; should the room still
// be renamed away and something put under its name, the programs and the
// emptying keep to the room itself, and its end leaves the stranger alone.
TEST_F(WorkRoomTest, TheRoomIsReachedThroughItsDescriptorWhateverItsNameComesToHold) {
  std::string failure;
  std::string path;
  std::string moved;
  {
    WorkRoom room = make(failure);
    ASSERT_TRUE(room.isOpen()) << failure;
    path = room.hostPath();
    moved = path + "-moved";
    ASSERT_EQ(::rename(path.c_str(), moved.c_str()), 0);
    fs::create_directory(path);
    tree_.write(fs::relative(path + "/FILE_ID.DIZ", tree_.host()).string(), "planted");
    tree_.write(fs::relative(moved + "/FILE_ID.DIZ", tree_.host()).string(), "own");
    File file;
    ASSERT_EQ(room.takeOut("FILE_ID.DIZ", file), 0);
    char bytes[8] = {};
    std::size_t got = 0;
    EXPECT_EQ(readFile(file, bytes, sizeof bytes, got), 0);
    EXPECT_EQ(std::string(bytes, got), "own");
    closeFile(file);
    EXPECT_TRUE(fs::is_empty(moved));
    tree_.write(fs::relative(moved + "/left", tree_.host()).string(), "left");
  }
  EXPECT_TRUE(fs::is_empty(moved)) << "emptied through its descriptor";
  EXPECT_EQ(tree_.read(fs::relative(path + "/FILE_ID.DIZ", tree_.host()).string()), "planted")
      << "what was put under its name is not the room's";
}

// A room a program cannot write in says so; one it can says nothing.
TEST_F(WorkRoomTest, ARoomThatCannotBeWrittenSaysWhy) {
  std::string failure;
  WorkRoom room = make(failure);
  ASSERT_TRUE(room.isOpen()) << failure;
  EXPECT_EQ(room.writeProblem(), "");
  EXPECT_TRUE(fs::is_empty(room.hostPath()));

  // A file size limit stands for a disk that takes no more.
  const auto previous = ::signal(SIGXFSZ, SIG_IGN);
  rlimit before{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
  rlimit small = before;
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const std::string problem = room.writeProblem();
  ::setrlimit(RLIMIT_FSIZE, &before);
  ::signal(SIGXFSZ, previous);
  EXPECT_EQ(problem, "the private room under " + fs::canonical(tree_.host("tmp")).string() +
                         " cannot be written (File too large)");
  EXPECT_TRUE(fs::is_empty(room.hostPath()));
}

}  // namespace
}  // namespace dos
