// The private room of a run against other processes: an attacker renaming
// it away on its creation, parents where another user could, runs killed
// with their rooms left behind, and runs still at work beside them.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <set>
#include <thread>

#include "testing/e2e_support.h"
#include "testing/room_swapper.h"

namespace {

using namespace e2e;

constexpr int stranger = 65534;
const std::string attackerText = "THE ATTACKER'S OWN WORDS\r\n";

// A PKUNZIP of the test's, first on PATH: it touches $ROOM_TEST_ENTERED
// (when set), waits until $ROOM_TEST_WAIT_FOR exists, then is the stand-in.
std::map<std::string, std::string> withWaitingPkunzip(
    const Bbs& bbs, std::map<std::string, std::string> variables) {
  const fs::path wrapper = bbs / "waiting" / "pkunzip";
  put(wrapper,
      "#!/bin/sh\n"
      "[ -n \"$ROOM_TEST_ENTERED\" ] && : > \"$ROOM_TEST_ENTERED\"\n"
      "i=0\n"
      "while [ ! -e \"$ROOM_TEST_WAIT_FOR\" ] && [ $i -lt 4000 ]; do sleep 0.005; i=$((i+1)); "
      "done\n"
      "exec " KELPRA_BINARY_DIR "/bin/pkunzip \"$@\"\n");
  fs::permissions(wrapper, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  std::map<std::string, std::string> environment = bbs.environment();
  environment["PATH"] = (bbs / "waiting").string() + ":" + environment["PATH"];
  for (auto& [name, value] : variables) environment[name] = value;
  return environment;
}

// Uploads named U0.ZIP..., each with a description of its own; the file
// list a whole run over them leaves.
std::string putUploads(const Bbs& bbs, int count) {
  std::string list = "OLD.ZIP         100  01-01-90  Was here first.\r\n";
  for (int i = 0; i < count; ++i) {
    const std::string name = "U" + std::to_string(i) + ".ZIP";
    const std::string own = "Upload " + std::to_string(i) + ", described by itself";
    makeZip(bbs.upload(name), {{"FILE_ID.DIZ", own + "\r\n"}, {"README.TXT", "read me\r\n"}});
    setTime(bbs.upload(name), 1993, 3, 5);
    list += entry(name, static_cast<long>(fs::file_size(bbs.upload(name))), "03-05-93", {own});
  }
  return list;
}

std::string member(const fs::path& archive, const std::string& name) {
  return run({"/usr/bin/unzip", "-p", archive.string(), name}, archive.parent_path()).output;
}

// Can this process act as another user? (Tests run as root in CI.)
bool canSwitchUsers() { return geteuid() == 0; }

// The record's lines, stamps taken off.
std::vector<std::string> recordLines(const std::string& error) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < error.size()) {
    std::size_t end = error.find('\n', start);
    if (end == std::string::npos) end = error.size();
    std::string line = error.substr(start, end - start);
    const std::size_t lead = line.find("kelpra: ");
    lines.push_back(lead == std::string::npos ? line : line.substr(lead));
    start = end + 1;
  }
  return lines;
}

struct SwapCase {
  const char* name;
  Plant plant;
  bool otherUser;  // the attacker is another user, the parent a sticky /tmp of root's
};

class Swapped : public ::testing::TestWithParam<SwapCase> {};

// The room renamed away the moment it appears, a directory or a link of the
// attacker's put under its name: the programs still work in the room the
// run made, so every upload gets its own description, and nothing is
// written where the name now leads.
TEST_P(Swapped, EveryUploadGetsItsOwnDescription) {
  const SwapCase& c = GetParam();
  if (c.otherUser && !canSwitchUsers()) GTEST_SKIP() << "needs root to act as another user";
  Bbs bbs;
  constexpr int uploads = 6;
  const std::string list = putUploads(bbs, uploads);
  // The parent: the test's own (the same user), or a sticky one of root's
  // that the attacker may write in as /tmp.
  const fs::path parent = bbs / "tmp";
  fs::create_directories(parent);
  fs::create_directories(bbs / "signals");
  if (c.otherUser) {
    ASSERT_EQ(chmod(parent.c_str(), 01777), 0);
    ASSERT_EQ(chmod((bbs / "signals").c_str(), 0777), 0);
    ASSERT_EQ(chmod(bbs.root().c_str(), 0755), 0);
  }
  const fs::path attempted = bbs / "signals" / "attempted";
  const fs::path linkTarget = bbs / "files";
  CapturedResult result;
  long swaps = 0;
  {
    RoomSwapper swapper(parent, c.plant, linkTarget, attempted, attackerText,
                        c.otherUser ? stranger : -1);
    ASSERT_TRUE(swapper.waitUntilWatching());
    auto environment = withWaitingPkunzip(bbs, {{"ROOM_TEST_WAIT_FOR", attempted.string()}});
    environment["TMPDIR"] = parent.string();
    result = runCapturingError({binary("kelpra"), "..\\KELPRA.CFG"}, bbs / "incoming", environment);
    swaps = swapper.swaps();
    EXPECT_GT(swapper.attempts(), 0) << "the attacker never saw the room";
  }
  EXPECT_EQ(result.status, 0);
  if (c.otherUser)
    EXPECT_EQ(swaps, 0) << "another user renamed a room in a sticky parent";
  else
    EXPECT_GT(swaps, 0) << "the attacker never took the room away";

  EXPECT_EQ(contentOf(bbs / "FILES.BBS"), list);
  std::set<std::string> names;
  for (int i = 0; i < uploads; ++i) {
    const std::string name = "U" + std::to_string(i) + ".ZIP";
    names.insert(name);
    EXPECT_EQ(member(bbs / "files" / name, "FILE_ID.DIZ"),
              "Upload " + std::to_string(i) + ", described by itself\r\n")
        << name;
  }
  EXPECT_EQ(namesIn(bbs / "files"), names) << "nothing written where a link leads";
  EXPECT_TRUE(namesIn(bbs / "incoming").empty());
  EXPECT_TRUE(namesIn(bbs / "failed").empty());
  // What the attacker put under the room's name holds only its own.
  for (const auto& entry : fs::directory_iterator(parent)) {
    if (entry.is_symlink() || !entry.is_directory()) continue;
    const std::set<std::string> inside = namesIn(entry.path());
    const std::string leaf = entry.path().filename().string();
    if (leaf.size() > 13) {
      EXPECT_TRUE(inside.empty()) << "the room, renamed away, is left empty: " << leaf;
    } else {
      EXPECT_EQ(inside, std::set<std::string>{"FILE_ID.DIZ"}) << leaf;
      EXPECT_EQ(contentOf(entry.path() / "FILE_ID.DIZ"), attackerText) << leaf;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Attacks, Swapped,
    ::testing::Values(SwapCase{"ByADirectoryOfTheSameUser", Plant::directory, false},
                      SwapCase{"ByALinkOfTheSameUser", Plant::link, false},
                      SwapCase{"ByADirectoryOfAnotherUser", Plant::directory, true},
                      SwapCase{"ByALinkOfAnotherUser", Plant::link, true}),
    [](const ::testing::TestParamInfo<SwapCase>& info) { return std::string(info.param.name); });

// A TMPDIR another user could rename in is refused before the first
// upload, with one line, nothing done; --check says the same.
TEST(UnsafeTmpdir, IsRefusedWithOneLineAndNothingDone) {
  const struct {
    const char* what;
    mode_t mode;
    bool stranger;
    const char* says;
  } cases[] = {
      {"world-writable", 0777, false, "may be written by other users and has no sticky bit"},
      {"group-writable", 0775, false, "may be written by other users and has no sticky bit"},
      {"another user's", 0755, true, "belongs to user 65534"},
      {"another user's, sticky", 01777, true, "belongs to user 65534"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.stranger && !canSwitchUsers()) continue;
    Bbs bbs;
    putUploads(bbs, 2);
    const fs::path parent = bbs / "tmp";
    fs::create_directories(parent);
    ASSERT_EQ(chmod(parent.c_str(), c.mode), 0);
    if (c.stranger) {
      ASSERT_EQ(chown(parent.c_str(), stranger, stranger), 0);
    }
    const auto board = treeSnapshot(bbs.root());
    auto environment = bbs.environment();
    environment["TMPDIR"] = parent.string();

    const CapturedResult result =
        runCapturingError({binary("kelpra"), "..\\KELPRA.CFG"}, bbs / "incoming", environment);
    EXPECT_EQ(result.status, 0);
    const std::vector<std::string> lines = recordLines(result.error);
    ASSERT_EQ(lines.size(), 2u) << result.error;
    EXPECT_EQ(lines[1].rfind("kelpra: no private working directory could be made: TMPDIR=" +
                                 parent.string() + " " + c.says,
                             0),
              0u)
        << lines[1];
    EXPECT_NE(lines[1].find("; this run ends, nothing done"), std::string::npos) << lines[1];
    EXPECT_EQ(treeSnapshot(bbs.root()), board) << "nothing done";

    const CapturedResult check = runCapturingError({binary("kelpra"), "--check", "..\\KELPRA.CFG"},
                                                   bbs / "incoming", environment);
    EXPECT_NE(check.status, 0);
    EXPECT_NE(check.output.find(c.says), std::string::npos) << check.output;
    EXPECT_EQ(treeSnapshot(bbs.root()), board) << "a check changes nothing";
  }
}

// A run in the background: its own process group, output to `output`.
pid_t startRun(const Bbs& bbs, const std::map<std::string, std::string>& environment,
               const fs::path& output) {
  ChildArguments vectors({binary("kelpra"), "..\\KELPRA.CFG"}, environment);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawn_file_actions_addchdir_np(&actions, (bbs / "incoming").c_str());
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  pid_t child = -1;
  if (posix_spawn(&child, vectors.arguments()[0], &actions, &attributes, vectors.arguments(),
                  vectors.environment()) != 0)
    child = -1;
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  return child;
}

int waitFor(pid_t child) {
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

bool waitForFile(const fs::path& path) {
  for (int tries = 0; tries < 10000; ++tries) {
    if (fs::exists(path)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// The rooms under `parent`.
std::set<std::string> roomsIn(const fs::path& parent) {
  std::set<std::string> rooms;
  for (const std::string& name : namesIn(parent))
    if (name.rfind("kelpra-", 0) == 0) rooms.insert(name);
  return rooms;
}

// One run waits in its PKUNZIP while another is killed in its own; a third
// run under the same TMPDIR removes the killed run's room and keeps the
// waiting one's, which then ends as any run does.
TEST(KilledRoom, GoesWithTheNextRunWhileALiveRunsRoomStays) {
  Bbs live;
  Bbs killed;
  Bbs next;
  std::string list;
  for (const Bbs* bbs : {&live, &killed, &next}) list = putUploads(*bbs, 1);
  Scratch temporary;
  Scratch marks;
  const fs::path parent = temporary.root();
  const auto entered = [&](const std::string& tag) { return marks / tag; };
  // Each waits in its PKUNZIP until its board has a file "release".
  const auto environmentOf = [&](const Bbs& bbs, const std::string& tag) {
    auto environment =
        withWaitingPkunzip(bbs, {{"ROOM_TEST_ENTERED", entered(tag).string()},
                                 {"ROOM_TEST_WAIT_FOR", (bbs / "release").string()}});
    environment["TMPDIR"] = parent.string();
    return environment;
  };
  const auto liveEnvironment = environmentOf(live, "live");
  const auto killedEnvironment = environmentOf(killed, "killed");

  const pid_t liveRun = startRun(live, liveEnvironment, live / "output");
  ASSERT_GT(liveRun, 0);
  ASSERT_TRUE(waitForFile(entered("live")));
  const std::set<std::string> liveRoom = roomsIn(parent);
  ASSERT_EQ(liveRoom.size(), 1u);

  const pid_t killedRun = startRun(killed, killedEnvironment, killed / "output");
  ASSERT_GT(killedRun, 0);
  ASSERT_TRUE(waitForFile(entered("killed")));
  kill(-killedRun, SIGKILL);
  waitFor(killedRun);
  std::set<std::string> killedRoom = roomsIn(parent);
  for (const std::string& name : liveRoom) killedRoom.erase(name);
  ASSERT_EQ(killedRoom.size(), 1u) << "the killed run left its room";
  // What its PKUNZIP might have left.
  put(parent / *killedRoom.begin() / "FILE_ID.DIZ", "left by a killed run\r\n");

  auto nextEnvironment = next.environment();
  nextEnvironment["TMPDIR"] = parent.string();
  const CapturedResult nextResult =
      runCapturingError({binary("kelpra"), "..\\KELPRA.CFG"}, next / "incoming", nextEnvironment);
  EXPECT_EQ(nextResult.status, 0);
  EXPECT_TRUE(fs::exists(next / "files" / "U0.ZIP"));
  EXPECT_EQ(roomsIn(parent), liveRoom) << "the killed run's room is gone, the live one's kept";

  put(live / "release", "");
  EXPECT_EQ(waitFor(liveRun), 0);
  EXPECT_EQ(member(live / "files" / "U0.ZIP", "FILE_ID.DIZ"), "Upload 0, described by itself\r\n")
      << contentOf(live / "output");
  EXPECT_EQ(contentOf(live / "FILES.BBS"), list) << "the live run wrote its entry";
  EXPECT_TRUE(roomsIn(parent).empty()) << "the live run removed its own room";
}

}  // namespace
