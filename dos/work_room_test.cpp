/*
 * Checks a WorkRoom against real directories: where it may be made, what it hands out, and what is
 * left in it afterwards. The fixture first moves the current directory and TMPDIR into a scratch
 * tree, and each test then makes its room through the fixture's make(). The tests fill the room
 * through its host path, as a program would, and look at the directory itself as well as at what
 * the calls return.
 */
#include "dos/work_room.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "testing/host_temp_tree.h"

namespace dos {
namespace {

namespace fs = std::filesystem;

class WorkRoomTest : public testing::Test {
 protected:
  void SetUp() override {
    previous_ = fs::current_path();
    // Copied before setenv() can change the text getenv() points to. An unset variable and an
    // empty one are both kept as "".
    previousTemp_ = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
    tree_.directory("tmp");
    tree_.directory("incoming/below");
    tree_.directory("files");
    fs::current_path(tree_.host("incoming"));
    ::setenv("TMPDIR", tree_.host("tmp").c_str(), 1);
  }
  void TearDown() override {
    // Leaving the tree comes first: tree_ is destroyed after TearDown, and the current directory
    // must not go with it.
    fs::current_path(previous_);
    // An empty TMPDIR would leave the next test without a temporary directory.
    if (previousTemp_.empty())
      ::unsetenv("TMPDIR");
    else
      ::setenv("TMPDIR", previousTemp_.c_str(), 1);
  }

  // "" is the current directory, so the served directories are incoming, as SetUp left it, and
  // files.
  WorkRoom make(std::string& failure) { return WorkRoom::make({"", tree_.dos("files")}, failure); }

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
    // make() resolves TMPDIR before it adds the fresh name, so the expected parent is resolved
    // too; a link on the way to the tree would otherwise make the two differ.
    EXPECT_EQ(fs::path(path).parent_path(), fs::canonical(tree_.host("tmp")));
    struct stat status {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    // What a program may leave: read-only files, a locked-down directory.
    fs::create_directories(path + "/deep/deeper");
    // write() takes a path relative to the tree's root, so the room's absolute path is turned into
    // one like "tmp/<room>/deep/deeper/x".
    tree_.write(fs::relative(path + "/deep/deeper/x", tree_.host()).string(), "x");
    ::chmod((path + "/deep").c_str(), 0500);
    EXPECT_EQ(::symlink(tree_.host("files").c_str(), (path + "/link").c_str()), 0);
    EXPECT_TRUE(room.clear());
    EXPECT_TRUE(fs::is_empty(path));
    // Gives the destructor at the end of this block something to remove; rmdir() alone fails on a
    // directory that is not empty.
    fs::create_directory(path + "/again");
  }
  EXPECT_FALSE(fs::exists(path));
  EXPECT_TRUE(fs::exists(tree_.host("files"))) << "a link is removed, never followed";
}

TEST_F(WorkRoomTest, NoRoomWhereTmpdirIsMissingOrLiesInADirectoryTheRunServes) {
  // "below" is relative to incoming, the current directory, and so names the same place as the
  // case two rows above it. It is refused only because make() resolves the path before comparing.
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
  // The refusal comes before mkdtemp(), so not even an empty room is left behind.
  EXPECT_TRUE(fs::is_empty(tree_.host("incoming/below")));
  EXPECT_TRUE(fs::is_empty(tree_.host("files")));
}

TEST_F(WorkRoomTest, OnlyARegularFileOpensNeverThroughALink) {
  std::string failure;
  WorkRoom room = make(failure);
  ASSERT_TRUE(room.isOpen()) << failure;
  const std::string path = room.hostPath();
  tree_.write("outside", "outside");
  // `make` is a shell command run inside the room. A link fails to open under O_NOFOLLOW; a FIFO
  // and a directory do open, the FIFO without waiting for a writer thanks to O_NONBLOCK, and are
  // then turned away because they are not regular files. The lower-case name is found by the
  // second look, which ignores letter case.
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
    // Expected for the refused kinds too, since takeOut() removes the entries before it returns
    // any status.
    EXPECT_TRUE(fs::is_empty(path)) << c.what;
    if (c.status == 0) {
      char bytes[8] = {};
      std::size_t got = 0;
      // The name is already gone here; the open descriptor keeps the bytes readable. The buffer is
      // larger than the three bytes of "own", so extra content would show.
      EXPECT_EQ(readFile(file, bytes, sizeof bytes, got), 0);
      EXPECT_EQ(std::string(bytes, got), "own") << c.what;
    }
  }
}

// A room is taken as empty for the next program only when its last emptying
// left nothing and no program was given it since: what one program left,
// or what could not be removed, is never found by the next.
TEST_F(WorkRoomTest, WhatWasLeftIsGoneBeforeTheNextProgram) {
  std::string failure;
  WorkRoom room = make(failure);
  ASSERT_TRUE(room.isOpen()) << failure;
  const std::string path = room.readyForProgram();
  EXPECT_TRUE(fs::is_empty(path));
  tree_.write(fs::relative(path + "/FILE_ID.DIZ", tree_.host()).string(), "left");
  EXPECT_EQ(room.readyForProgram(), path);
  EXPECT_TRUE(fs::is_empty(path)) << "left by a program that was given the room";

  // A file that cannot be removed (immutable) outlasts the emptying that
  // follows a program; once it can be, the next program finds the room empty.
  const std::string stuck = tree_.write(fs::relative(path + "/stuck", tree_.host()).string(), "x");
  // One descriptor serves to set the immutable flag and later to lift it.
  const int descriptor = ::open(stuck.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(descriptor, 0);
  int flags = 0;
  // -1 marks flags that could not be read; `before` keeps that mark, and the test is then skipped
  // without trying to set anything.
  if (::ioctl(descriptor, FS_IOC_GETFLAGS, &flags) != 0) flags = -1;
  const int before = flags;
  flags |= FS_IMMUTABLE_FL;
  if (before == -1 || ::ioctl(descriptor, FS_IOC_SETFLAGS, &flags) != 0) {
    ::close(descriptor);
    GTEST_SKIP() << "no immutable files here";
  }
  File file;
  // The status speaks for the named file alone: "stuck" stays behind, yet the answer is still
  // fileNotFound. The failed removal shows in the room's own state, which makes the next
  // readyForProgram() empty it again.
  EXPECT_EQ(room.takeOut("FILE_ID.DIZ", file), codes::fileNotFound);
  flags = before;
  // Must succeed before the room is used again, or neither the next emptying nor the tree's own
  // removal could delete the file.
  ASSERT_EQ(::ioctl(descriptor, FS_IOC_SETFLAGS, &flags), 0);
  ::close(descriptor);
  EXPECT_TRUE(fs::exists(stuck));
  EXPECT_EQ(room.readyForProgram(), path);
  EXPECT_TRUE(fs::is_empty(path)) << "what an emptying could not remove";
}

}  // namespace
}  // namespace dos
