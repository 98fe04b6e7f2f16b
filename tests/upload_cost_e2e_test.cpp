// What an upload costs the run in questions to the host, counted in system
// calls, not timed: the names a run has read are answered from its indexes,
// and the programs it starts are searched for once.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "testing/e2e_support.h"

namespace {

using namespace e2e;

// A board of `uploads` described uploads with lower-case names, whose DOS
// names are never spelt as they stand on the host.
std::unique_ptr<Bbs> boardOf(int uploads) {
  auto bbs = std::make_unique<Bbs>();
  for (int i = 0; i < uploads; ++i)
    makeZip(bbs->upload("up" + std::to_string(i) + ".zip"), {{"FILE_ID.DIZ", "Described\r\n"}});
  return bbs;
}

// The system calls of kelpra itself (not its children) over a whole run,
// as strace writes them with `options`.
std::string traceOfRun(const Bbs& bbs, std::vector<std::string> options) {
  const fs::path trace = bbs / "trace.txt";
  std::vector<std::string> command = {"/usr/bin/strace", "-o", trace.string()};
  command.insert(command.end(), options.begin(), options.end());
  command.insert(command.end(), {binary("kelpra"), "..\\KELPRA.CFG"});
  runCapturingError(command, bbs / "incoming", bbs.environment());
  EXPECT_TRUE(fs::exists(bbs / "files" / "UP0.ZIP"));
  return contentOf(trace);
}

// The stat family of kelpra itself (not its children) over a whole run.
int statCalls(const Bbs& bbs) {
  int calls = 0;
  std::istringstream lines(traceOfRun(bbs, {"-e", "trace=%stat,%fstat"}));
  for (std::string line; std::getline(lines, line);)
    if (line.find("stat") != std::string::npos && line.find("---") != 0) ++calls;
  return calls;
}

// Reads of kelpra's change-report descriptor over a whole run.
int reportReads(const Bbs& bbs) {
  std::string reads;  // "read(N," for the descriptor inotify_init1 gave
  int calls = 0;
  std::istringstream lines(traceOfRun(bbs, {"-e", "trace=inotify_init1,read"}));
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("inotify_init1(", 0) == 0)
      reads = "read(" + line.substr(line.rfind('=') + 2) + ",";
    else if (!reads.empty() && line.rfind(reads, 0) == 0)
      ++calls;
  }
  return calls;
}

// How often kelpra itself made each of the calls `traced` over a whole run.
std::map<std::string, int> callsOf(const Bbs& bbs, const std::string& traced) {
  std::map<std::string, int> calls;
  std::istringstream lines(traceOfRun(bbs, {"-e", "trace=" + traced}));
  for (std::string line; std::getline(lines, line);)
    if (line.find("---") != 0 && line.find("+++") != 0) ++calls[line.substr(0, line.find('('))];
  return calls;
}

// How many more of what `count` counts a run of 12 uploads makes than a
// run of 2: the cost of 10 uploads, the run's fixed cost left out.
int inTenMoreUploads(const std::function<int(const Bbs&)>& count) {
  const auto few = boardOf(2);
  const auto many = boardOf(12);
  // The stand-ins were just copied in: a program's search is trusted again
  // only once its file's times lie a few seconds back.
  std::this_thread::sleep_for(std::chrono::milliseconds(3100));
  return count(*many) - count(*few);
}

TEST(UploadCost, AnUploadAsksTheHostFewerThanThirtyStatCalls) {
  if (access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "strace is not installed";
  const int extra = inTenMoreUploads(statCalls);
  EXPECT_LT(extra, 10 * 30) << extra / 10.0 << " stat calls per upload";
}

// The reports are read once for each service that asks about a watched
// directory, not once for each name it asks about; a change of the run's
// own is told to the index and read with the next question's reports.
TEST(UploadCost, AnUploadReadsTheChangeReportsFewerThanTwentyTimes) {
  if (access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "strace is not installed";
  const int extra = inTenMoreUploads(reportReads);
  EXPECT_LT(extra, 10 * 20) << extra / 10.0 << " reads per upload";
}

// The calls of kelpra itself, over a whole run, that name an upload or the
// file list, by path or by descriptor.
struct FileCalls {
  int onUploads = 0;
  int onList = 0;
  int nonBlockingCleared = 0;  // F_SETFL on either that drops O_NONBLOCK
};

FileCalls fileCalls(const Bbs& bbs) {
  // -y names each descriptor's file; -s 0 keeps read data, which may hold
  // names, out of the lines.
  const std::string trace = traceOfRun(bbs, {"-y", "-s", "0"});
  const std::regex upload("up[0-9]+\\.zip[>\"]");
  const std::regex list("FILES\\.BBS[>\"]");
  FileCalls calls;
  std::istringstream lines(trace);
  for (std::string line; std::getline(lines, line);) {
    const bool onUpload = std::regex_search(line, upload);
    const bool onList = std::regex_search(line, list);
    calls.onUploads += onUpload;
    calls.onList += onList;
    if ((onUpload || onList) && line.find("F_SETFL") != std::string::npos &&
        line.find("O_NONBLOCK") == std::string::npos)
      ++calls.nonBlockingCleared;
  }
  return calls;
}

// An upload is opened five times (the writers' test, the count, the listing,
// the stamp, the copy), each an open and one status, the writers' test also
// asks its file system, and each walk of the catalogue is told the end once.
// The append: open, status, lock, length, one read of the tail, the switch
// to appending, the write, where it landed, the flush and the close.
TEST(UploadCost, AnUploadAndItsEntryTakeFewCallsOnTheirFiles) {
  if (access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "strace is not installed";
  const auto few = boardOf(2);
  const auto many = boardOf(12);
  const FileCalls before = fileCalls(*few);
  const FileCalls after = fileCalls(*many);
  EXPECT_EQ(after.nonBlockingCleared, 0);
  EXPECT_LE(after.onUploads - before.onUploads, 10 * 31)
      << (after.onUploads - before.onUploads) / 10.0 << " calls on an upload";
  EXPECT_LE(after.onList - before.onList, 10 * 10)
      << (after.onList - before.onList) / 10.0 << " calls on the file list per entry";
}

// The run's private room is looked at once an upload, after both programs
// (the room it emptied is known to be empty before them); a program start
// reuses the setup made for the first; the current directory is asked once.
TEST(UploadCost, AnUploadLooksAtTheRoomOnceAndAsksForTheCurrentDirectoryOnce) {
  if (access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "strace is not installed";
  const auto few = boardOf(2);
  const auto many = boardOf(12);
  std::this_thread::sleep_for(std::chrono::milliseconds(3100));
  const struct {
    const char* call;
    int perUpload;
  } limits[] = {{"getdents64", 2}, {"prlimit64", 0}, {"getcwd", 1}};
  const std::string traced = "getdents64,prlimit64,getcwd";
  auto extra = callsOf(*many, traced);
  for (const auto& [call, count] : callsOf(*few, traced)) extra[call] -= count;
  for (const auto& limit : limits)
    EXPECT_LE(extra[limit.call], 10 * limit.perUpload) << limit.call << " in 10 more uploads";
}

// A program's start sets back only the signals this process may ignore
// (two per start, before the program runs), not every disposition. What a
// program does once it runs is its own (a sanitizer's runtime sets many).
TEST(UploadCost, AProgramStartsWithoutResettingEverySignal) {
  if (access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "strace is not installed";
  const int extra = inTenMoreUploads([](const Bbs& bbs) {
    int calls = 0;
    std::set<std::string> running;  // processes past their exec
    std::istringstream lines(traceOfRun(bbs, {"-f", "-e", "trace=rt_sigaction,execve"}));
    for (std::string line; std::getline(lines, line);) {
      const std::string process = line.substr(0, line.find(' '));
      if (line.find("execve(") != std::string::npos ||
          line.find("execve resumed") != std::string::npos)
        running.insert(process);
      else if (line.find("rt_sigaction(") != std::string::npos && running.count(process) == 0)
        ++calls;
    }
    return calls;
  });
  EXPECT_LE(extra, 10 * 6) << extra / 10.0 << " signal dispositions set or asked per upload";
}

}  // namespace
