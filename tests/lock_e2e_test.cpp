// One run at a time in a directory: real runs started together, and a run
// that meets a lock another process holds.

#include <gtest/gtest.h>
#include <sys/file.h>

#include <algorithm>
#include <set>
#include <thread>

#include "testing/e2e_support.h"

namespace {

using namespace e2e;

// Checks that the lock on the incoming directory keeps runs apart. One test starts two real runs
// from two threads over the same 200 uploads, then looks for each upload in exactly one directory
// and for the right number of entries in FILES.BBS. The other has a forked child hold the lock
// while a run starts, and compares the whole tree before and after it.
std::vector<std::string> kelpraRun(const Bbs& bbs) {
  return {binary("kelpra"), (bbs / "kelpra.cfg").string()};
}

TEST(Lock, TwoRunsStartedTogetherShareNoUpload) {
  Bbs bbs;
  constexpr int uploads = 200;
  makeZip(bbs / "described.zip", {{"FILE_ID.DIZ", "A described upload\r\n"}});
  makeZip(bbs / "plain.zip", {{"README.TXT", "no description\r\n"}});
  std::set<std::string> names;
  for (int i = 0; i < uploads; ++i) {
    // The names run from UP1000.ZIP to UP1199.ZIP. Equal length keeps one from being found inside
    // another in the list, and the four digits give back the index: UP1007.ZIP is 7, odd, so it
    // has no description.
    const std::string name = "UP" + std::to_string(1000 + i) + ".ZIP";
    fs::copy_file(bbs / (i % 2 == 0 ? "described.zip" : "plain.zip"), bbs.upload(name));
    names.insert(name);
  }

  CapturedResult first, second;
  std::thread one(
      [&] { first = runCapturingError(kelpraRun(bbs), bbs / "incoming", bbs.environment()); });
  std::thread two(
      [&] { second = runCapturingError(kelpraRun(bbs), bbs / "incoming", bbs.environment()); });
  one.join();
  two.join();
  EXPECT_EQ(first.status, 0);
  EXPECT_EQ(second.status, 0);

  for (const std::string& name : names) {
    // Each exists() adds 0 or 1: a sum of 0 means a lost upload, 2 one left or filed twice.
    const int places = fs::exists(bbs.upload(name)) + fs::exists(bbs / "files" / name) +
                       fs::exists(bbs / "failed" / name);
    EXPECT_EQ(places, 1) << name;
    const bool described = (std::stoi(name.substr(2, 4)) - 1000) % 2 == 0;
    EXPECT_TRUE(fs::exists(bbs / (described ? "files" : "failed") / name)) << name;
  }
  const std::string list = contentOf(bbs / "FILES.BBS");
  for (const std::string& name : names) {
    std::size_t count = 0;
    for (std::size_t at = list.find(name); at != std::string::npos; at = list.find(name, at + 1))
      ++count;
    const bool described = (std::stoi(name.substr(2, 4)) - 1000) % 2 == 0;
    EXPECT_EQ(count, described ? 1u : 0u) << name;
  }
}

TEST(Lock, RunThatFindsTheLockHeldEndsAtOnceTouchingNothing) {
  Bbs bbs;
  makeZip(bbs.upload("ALPHA.ZIP"), {{"FILE_ID.DIZ", "Alpha\r\n"}});
  int ready[2], release[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(release), 0);
  const pid_t holder = fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    close(ready[0]);
    // The child must give up its own copy of the write end, or its read would never see the end of
    // the pipe and the waitpid below would hang.
    close(release[1]);
    const int directory = open((bbs / "incoming").c_str(), O_RDONLY | O_DIRECTORY);
    const char held = flock(directory, LOCK_EX) == 0 ? '1' : '0';
    (void)!write(ready[1], &held, 1);
    char ignored;
    (void)!read(release[0], &ignored, 1);
    _exit(0);
  }
  close(ready[1]);
  close(release[0]);
  char held = '0';
  ASSERT_EQ(read(ready[0], &held, 1), 1);
  ASSERT_EQ(held, '1');

  const auto before = treeSnapshot(bbs.root());
  const CapturedResult result =
      runCapturingError(kelpraRun(bbs), bbs / "incoming", bbs.environment());
  // Closing the last write end ends the child's read; it exits, and its lock goes with it.
  close(release[1]);
  waitpid(holder, nullptr, 0);
  close(ready[0]);

  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.output, "") << "no error exit, no screen";
  EXPECT_EQ(result.error, "") << "quiet: the run at work speaks for the uploads";
  EXPECT_EQ(treeSnapshot(bbs.root()), before);
}

}  // namespace
