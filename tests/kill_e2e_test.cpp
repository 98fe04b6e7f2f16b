// Runs of described uploads killed with SIGKILL at random points, each
// followed by a normal run: between them the board ends as one whole run
// would have left it. The delays come from a seed printed with the test;
// KELPRA_KILL_SEED=N runs the same delays again.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <random>
#include <set>
#include <thread>

#include "testing/e2e_support.h"

namespace {

using namespace e2e;
using Clock = std::chrono::steady_clock;

constexpr int uploadCount = 32;
constexpr int rounds = 20;

bool described(int i) { return i % 8 != 7; }

std::string nameOf(int i) {
  char name[16];
  std::snprintf(name, sizeof name, "KILL%02d.ZIP", i);
  return name;
}

// Bytes no compressor shrinks, distinct per upload.
std::string randomBytes(unsigned seed, std::size_t size) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random());
  return bytes;
}

// The uploads, made once: every fifth a few MiB, so that a kill can land
// during its copy.
class Uploads {
 public:
  Uploads() {
    for (int i = 0; i < uploadCount; ++i) {
      const std::size_t size = i % 5 == 0 ? 3u << 20 : 2000;
      std::vector<std::pair<std::string, std::string>> members = {
          {"DATA.BIN", randomBytes(static_cast<unsigned>(i), size)}};
      if (described(i)) members.emplace_back("FILE_ID.DIZ", "Upload " + std::to_string(i) + "\r\n");
      makeZip(made_ / nameOf(i), members);
      bytes_.push_back(contentOf(made_ / nameOf(i)));
      if (described(i))
        list_ += entry(nameOf(i), static_cast<long>(bytes_.back().size()), "03-05-93",
                       {"Upload " + std::to_string(i)});
    }
  }
  void copyInto(const Bbs& bbs) const {
    for (int i = 0; i < uploadCount; ++i) {
      fs::copy_file(made_ / nameOf(i), bbs.upload(nameOf(i)));
      setTime(bbs.upload(nameOf(i)), 1993, 3, 5);
    }
  }
  const std::string& bytes(int i) const { return bytes_[static_cast<std::size_t>(i)]; }
  // The list after a whole run over them.
  std::string list() const { return "OLD.ZIP         100  01-01-90  Was here first.\r\n" + list_; }

 private:
  Scratch made_;
  std::vector<std::string> bytes_;
  std::string list_;
};

// Starts kelpra in incoming/ as the leader of a process group of its own,
// with `temporary` as its TMPDIR and its output going to `output`.
pid_t startKelpra(const Bbs& bbs, const fs::path& temporary, const fs::path& output) {
  std::map<std::string, std::string> environment = bbs.environment();
  environment["TMPDIR"] = temporary.string();
  ChildArguments vectors({binary("kelpra"), "..\\KELPRA.CFG"}, environment);
  const std::string incoming = (bbs / "incoming").string();
  const std::string outputName = output.string();
  const pid_t child = fork();
  if (child == 0) {
    const int null = open("/dev/null", O_RDONLY);
    const int out = open(outputName.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (chdir(incoming.c_str()) != 0 || null < 0 || out < 0) _exit(127);
    dup2(null, 0);
    dup2(out, 1);
    dup2(out, 2);
    setsid();
    execve(vectors.arguments()[0], vectors.arguments(), vectors.environment());
    _exit(127);
  }
  return child;
}

int waitFor(pid_t child) {
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

// A process may end between the listing of /proc and the read of its
// stat, and the read then fails; such a process counts as gone.
std::string procStatOf(const fs::path& process) {
  std::string stat;
  const int fd = open((process / "stat").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return stat;
  char buffer[512];
  const ssize_t got = read(fd, buffer, sizeof buffer);
  if (got > 0) stat.assign(buffer, static_cast<std::size_t>(got));
  close(fd);
  return stat;
}

// True while a process of the group is alive (not yet a zombie).
bool groupAlive(pid_t group) {
  for (const auto& process : fs::directory_iterator("/proc")) {
    const std::string id = process.path().filename().string();
    if (id.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string stat = procStatOf(process.path());
    const auto end = stat.rfind(')');
    if (end == std::string::npos) continue;
    char state = 0;
    int parent = 0, processGroup = 0;
    if (std::sscanf(stat.c_str() + end + 1, " %c %d %d", &state, &parent, &processGroup) == 3 &&
        processGroup == group && state != 'Z' && state != 'X')
      return true;
  }
  return false;
}

// Kills the run and the PKUNZIP or PKZIP it may have started, and waits
// until none of them holds a file any more.
void killRun(pid_t run) {
  kill(-run, SIGKILL);
  kill(run, SIGKILL);  // in case it had not yet made its group
  waitFor(run);
  for (int tries = 0; tries < 2000 && groupAlive(run); ++tries)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

unsigned seedOfTheseRounds() {
  if (const char* given = std::getenv("KELPRA_KILL_SEED")) return std::stoul(given);
  return std::random_device{}();
}

TEST(Killed, AnywhereAndRunAgainEveryUploadEndsInOnePlaceWhole) {
  const unsigned seed = seedOfTheseRounds();
  std::cout << "KELPRA_KILL_SEED=" << seed << "\n";
  RecordProperty("seed", std::to_string(seed));
  const Uploads uploads;

  // A whole run first, to know the span the kills are spread over.
  Clock::duration span{};
  {
    Bbs bbs;
    uploads.copyInto(bbs);
    fs::create_directory(bbs / "tmp");
    const auto start = Clock::now();
    waitFor(startKelpra(bbs, bbs / "tmp", bbs / "output"));
    span = Clock::now() - start;
    ASSERT_EQ(contentOf(bbs / "FILES.BBS"), uploads.list()) << contentOf(bbs / "output");
    EXPECT_TRUE(namesIn(bbs / "tmp").empty()) << "the run left its directory";
  }

  std::mt19937 random(seed);
  for (int round = 0; round < rounds; ++round) {
    const auto delay = std::chrono::duration_cast<std::chrono::microseconds>(
        span * std::uniform_real_distribution<double>(0.0, 1.1)(random));
    SCOPED_TRACE("seed " + std::to_string(seed) + ", round " + std::to_string(round) +
                 ", killed after " + std::to_string(delay.count()) + " us");
    Bbs bbs;
    uploads.copyInto(bbs);
    // One TMPDIR for both: the normal run removes the killed run's room.
    fs::create_directory(bbs / "tmp");
    const pid_t killed = startKelpra(bbs, bbs / "tmp", bbs / "killed-output");
    std::this_thread::sleep_for(delay);
    killRun(killed);
    // Halfway, an upload may be in two places, never in none, and whole
    // under its name wherever it is.
    for (int i = 0; i < uploadCount; ++i) {
      const std::string name = nameOf(i);
      int places = 0;
      for (const fs::path& place :
           {bbs.upload(name), bbs / (described(i) ? "files" : "failed") / name}) {
        if (!fs::exists(place)) continue;
        ++places;
        EXPECT_TRUE(contentOf(place) == uploads.bytes(i)) << place << " is torn after the kill";
      }
      EXPECT_GE(places, 1) << name << " is lost after the kill";
    }
    const int status = waitFor(startKelpra(bbs, bbs / "tmp", bbs / "normal-output"));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    SCOPED_TRACE("the killed run wrote:\n" + contentOf(bbs / "killed-output") +
                 "the normal run wrote:\n" + contentOf(bbs / "normal-output"));

    std::set<std::string> inFiles, inFailed;
    for (int i = 0; i < uploadCount; ++i) {
      const std::string name = nameOf(i);
      const fs::path place = bbs / (described(i) ? "files" : "failed") / name;
      (described(i) ? inFiles : inFailed).insert(name);
      EXPECT_FALSE(fs::exists(bbs.upload(name))) << name << " is still in incoming";
      EXPECT_TRUE(contentOf(place) == uploads.bytes(i)) << place << " is not the upload, whole";
    }
    // Nothing else: no copy under a temporary name, none in the wrong place.
    EXPECT_EQ(namesIn(bbs / "files"), inFiles);
    EXPECT_EQ(namesIn(bbs / "failed"), inFailed);
    EXPECT_EQ(contentOf(bbs / "FILES.BBS"), uploads.list()) << "each entry once, whole";
    EXPECT_TRUE(namesIn(bbs / "tmp").empty()) << "a private directory outlived the next run";
    if (HasFailure()) break;
  }
}

}  // namespace
