// Moves under faults, read from the outside: the order of the system calls,
// uploads still being written, a full upload disk, and runs killed midway.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "testing/e2e_support.h"

namespace {

using namespace e2e;

// The tests pass this same fixed path to the run, so a strace installed elsewhere on PATH counts
// as absent and the test is skipped.
bool haveStrace() { return access("/usr/bin/strace", X_OK) == 0; }

// Distinct bytes per upload, so that a torn or swapped copy shows.
std::string uploadBytes(int seed, std::size_t size) {
  // The same seed gives the same bytes on every run, and random bytes do not compress, so an
  // archive stays about as large as the data put in it.
  std::mt19937 random(static_cast<unsigned>(seed));
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random());
  return bytes;
}

// A directory last changed long ago, so that a run reads it as settled.
void settle(const fs::path& directory) {
  // Both the access and the modification time go back one hour. Making or removing an entry sets a
  // directory's modification time to now, so call this after the last file is put there.
  const timespec past[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
  utimensat(AT_FDCWD, directory.c_str(), past, 0);
}

// Each test gets a new fixture and with it a board of its own. runKelpra waits and hands back the
// output; startKelpra returns at once with a process that can be killed or waited for.
class Moves : public ::testing::Test {
 protected:
  // `prefix` is a command that takes kelpra as its own arguments: with strace and its options in
  // front, the kelpra binary and the configuration follow as the program to trace.
  Result runKelpra(const std::vector<std::string>& prefix = {}) {
    std::vector<std::string> argv = prefix;
    argv.push_back(binary("kelpra"));
    argv.push_back("..\\KELPRA.CFG");
    return run(argv, bbs / "incoming", bbs.environment());
  }

  // Starts `argv` (kelpra by default) in incoming/ with nothing written
  // there first, and returns its process.
  pid_t startKelpra(std::vector<std::string> argv = {}) {
    // Only the configuration is appended to a given `argv`, so unlike the prefix of runKelpra it
    // must already name the kelpra binary.
    if (argv.empty()) argv = {binary("kelpra")};
    argv.push_back("..\\KELPRA.CFG");
    const pid_t child = fork();
    if (child == 0) {
      if (chdir((bbs / "incoming").c_str()) != 0) _exit(127);
      // Input and normal output go to /dev/null; standard error stays that of the test.
      const int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(null, 1);
      setsid();
      // These are laid over the environment inherited from the test, replacing equal names. It
      // happens in the child, so the test's own environment does not change.
      for (const auto& [name, value] : bbs.environment()) setenv(name.c_str(), value.c_str(), 1);
      // execv wants a null-terminated array of pointers and does not search PATH, so the first
      // argument must be a full path. The pointers lead into the strings of `argv`, which must
      // stay untouched until the call.
      std::vector<char*> args;
      for (std::string& arg : argv) args.push_back(arg.data());
      args.push_back(nullptr);
      execv(args[0], args.data());
      // Reached only if execv failed. _exit ends the child without running the test program's exit
      // handlers or flushing its copied buffers.
      _exit(127);
    }
    return child;
  }

  void runToEnd(const std::vector<std::string>& argv) {
    const pid_t child = startKelpra(argv);
    waitpid(child, nullptr, 0);
  }

  // How many of {incoming, files, failed} hold `name` (in any letter case).
  int placesOf(const std::string& name) const {
    // Names found are folded to upper case before comparing, so `name` must be given in upper
    // case: told.zip in incoming counts for TOLD.ZIP. A copy in failed beside an original in
    // incoming gives 2.
    int places = 0;
    for (const char* directory : {"incoming", "files", "failed"}) {
      for (const auto& entry : fs::directory_iterator(bbs / directory)) {
        std::string found = entry.path().filename().string();
        for (char& c : found) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (found == name) ++places;
      }
    }
    return places;
  }

  // Incoming is searched under the name the file was uploaded with, the other two under the
  // upper-case name. The first hit wins, so this shows a single place only when placesOf gives 1.
  fs::path whereIs(const std::string& upperName, const std::string& hostName) const {
    for (const fs::path& candidate :
         {bbs / "incoming" / hostName, bbs / "files" / upperName, bbs / "failed" / upperName})
      if (fs::exists(candidate)) return candidate;
    // The empty path has an empty parent name, so a caller's comparison with a directory name
    // fails for a lost upload.
    return {};
  }

  Bbs bbs;
};

TEST_F(Moves, CopyAndItsDirectoryReachTheDiskBeforeTheSourceIsDeleted) {
  if (!haveStrace()) GTEST_SKIP() << "strace is not installed: the order of the calls is unread";
  // One upload with a description and one without, so that both destinations, files and failed,
  // are traced in a single run.
  makeZip(bbs.upload("told.zip"), {{"FILE_ID.DIZ", "Described.\r\n"}, {"A.TXT", "a"}});
  makeZip(bbs.upload("bare.zip"), {{"B.TXT", uploadBytes(1, 3000)}});
  const fs::path trace = bbs / "trace.txt";
  // The patterns below rely on -y, which prints the path behind each descriptor; -f also follows
  // the processes kelpra starts.
  runKelpra({"/usr/bin/strace", "-f", "-y", "-o", trace.string(), "-e",
             "trace=fsync,fdatasync,unlink,unlinkat,rename,renameat,renameat2"});
  ASSERT_TRUE(fs::exists(bbs / "files" / "TOLD.ZIP"));
  ASSERT_TRUE(fs::exists(bbs / "failed" / "BARE.ZIP"));

  std::vector<std::string> calls;
  std::istringstream lines(contentOf(trace));
  for (std::string line; std::getline(lines, line);) calls.push_back(line);
  // Gives the position of the first matching call in the trace, or -1. Positions stand for time,
  // so comparing two of them compares the order of the calls.
  auto firstCall = [&](const std::regex& pattern) {
    for (std::size_t i = 0; i < calls.size(); ++i)
      if (std::regex_search(calls[i], pattern)) return static_cast<long>(i);
    return -1L;
  };
  const std::string root = bbs.root().string();
  for (const auto& [source, directory, copy] : {std::tuple{"told.zip", "files", "TOLD.ZIP"},
                                                std::tuple{"bare.zip", "failed", "BARE.ZIP"}}) {
    // The copy is flushed under its temporary name, then takes its own. The
    // host shows a descriptor by the name it was opened under: a file made
    // without one shows as its inode.
    const long fileFlush =
        firstCall(std::regex("fsync\\(\\d+<" + root + "/" + directory +
                             "/(\\.kelpra-[^>]*|#\\d+)>(\\(deleted\\))?\\) = 0"));
    const long published =
        firstCall(std::regex("rename.*\\.kelpra-.*\"[^\"]*/" + std::string(copy) + "\".* = 0"));
    // This is the first successful flush of the directory in the whole trace, so a run that also
    // flushed it before the rename would fail the comparison below.
    const long directoryFlush =
        firstCall(std::regex("fsync\\(\\d+<" + root + "/" + directory + ">\\) = 0"));
    const long deletion = firstCall(std::regex(std::string("unlink(at)?\\(.*\"") + source + "\""));
    // Only the first position needs a check against -1, as each later one must exceed the one
    // before it. Positions 4, 7, 9 and 12 pass; a missing rename gives 4, -1 and fails at the
    // second step.
    ASSERT_GE(fileFlush, 0) << source << "\n" << contentOf(trace);
    EXPECT_GT(published, fileFlush) << source;
    EXPECT_GT(directoryFlush, published) << source;
    EXPECT_GT(deletion, directoryFlush) << source;
  }
}

// Another run's sweep removes every temporary file it can lock: the copy is
// locked before it has a name there.
TEST_F(Moves, TheCopyIsLockedBeforeItsTemporaryNameAppears) {
  if (!haveStrace()) GTEST_SKIP() << "strace is not installed: the order of the calls is unread";
  makeZip(bbs.upload("told.zip"), {{"FILE_ID.DIZ", "Described.\r\n"}});
  const fs::path trace = bbs / "trace.txt";
  runKelpra({"/usr/bin/strace", "-f", "-y", "-o", trace.string(), "-e",
             "trace=open,openat,creat,flock,link,linkat"});
  ASSERT_TRUE(fs::exists(bbs / "files" / "TOLD.ZIP"));
  const std::string calls = contentOf(trace);
  // The first mention of a temporary name in files/, whichever call makes it. The lock has to show
  // in the text before this point.
  const std::size_t named = calls.find("files/.kelpra-");
  std::smatch lock;
  const std::string before = calls.substr(0, named);
  EXPECT_TRUE(std::regex_search(
      before, lock,
      std::regex("flock\\(\\d+<" + bbs.root().string() + "/files/[^>]*>.*LOCK_EX.* = 0")))
      << calls;
  // Without such a name `named` is npos and `before` is the whole trace, where a lock taken at any
  // time would match; this check keeps that from passing.
  ASSERT_NE(named, std::string::npos) << calls;
}

TEST_F(Moves, EachDirectoryIsReadOnceInABatch) {
  if (!haveStrace()) GTEST_SKIP() << "strace is not installed: the directory reads are uncounted";
  // No description, so all 151 uploads (this one and its 150 copies) go to failed, which already
  // holds 300 entries. A read per upload would show plainly in the counts.
  makeZip(bbs.upload("first.zip"), {{"A.TXT", "a"}});
  for (int i = 0; i < 150; ++i)
    fs::copy_file(bbs.upload("first.zip"), bbs.upload("u" + std::to_string(i) + ".zip"));
  for (int i = 0; i < 300; ++i) put(bbs / "failed" / ("OLD" + std::to_string(i) + ".ZIP"), "old");
  // The trace lies outside the board, so that writing it changes none of the directories being
  // counted.
  Scratch outside;
  const fs::path trace = outside / "trace.txt";
  put(trace, "");
  for (const char* directory : {"incoming", "failed", "files"}) settle(bbs / directory);
  settle(bbs.root());
  // There is no -f here: the reads of kelpra itself are counted, not those of programs it starts.
  runToEnd(
      {"/usr/bin/strace", "-y", "-o", trace.string(), "-e", "trace=getdents64", binary("kelpra")});
  // An iterator equal to the end iterator means an empty directory. The counts mean something only
  // if the whole batch was moved.
  ASSERT_EQ(fs::directory_iterator(bbs / "incoming") == fs::directory_iterator(), true);

  // A read of a whole directory ends with the call that returns 0.
  std::map<std::string, int> reads;
  std::istringstream lines(contentOf(trace));
  const std::regex end("getdents64\\(\\d+<([^>]*)>.*= 0$");
  for (std::string line; std::getline(lines, line);) {
    std::smatch match;
    if (std::regex_search(line, match, end)) ++reads[match[1]];
  }
  const std::string root = bbs.root().string();
  EXPECT_EQ(reads[root + "/incoming"], 1);
  // At most one, because a directory that was never read has no entry in the map and counts as 0.
  EXPECT_LE(reads[root + "/failed"], 1);
  EXPECT_LE(reads[root], 1);
}

TEST_F(Moves, UploadStillBeingWrittenWaitsForALaterRun) {
  makeZip(bbs.upload("done.zip"), {{"FILE_ID.DIZ", "Complete.\r\n"}});
  Scratch work;
  makeZip(work / "busy.zip",
          {{"FILE_ID.DIZ", "Arriving.\r\n"}, {"DATA.BIN", uploadBytes(2, 4000)}});
  const std::string busyBytes = contentOf(work / "busy.zip");

  // The writer: the first bytes, then one more every few milliseconds while
  // the run goes on, the rest only when the run has ended.
  int ready[2], finish[2];
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(finish), 0);
  const pid_t writer = fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    const int file = open(bbs.upload("busy.zip").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // `at` is the number of bytes written so far, and so also where the next write takes its data
    // from.
    std::size_t at = 100;
    if (write(file, busyBytes.data(), at) != static_cast<ssize_t>(at)) _exit(1);
    // Sent only after the first 100 bytes are in the file, so the run cannot start before there is
    // a partial upload to find.
    if (write(ready[1], "r", 1) != 1) _exit(1);
    // With the pipe non-blocking, a read with nothing to fetch fails at once and the loop goes on
    // writing instead of stopping there.
    fcntl(finish[0], F_SETFL, O_NONBLOCK);
    char signal = 0;
    while (read(finish[0], &signal, 1) != 1) {
      // Growth stops at half the archive, so the file is still incomplete however long the run
      // takes. The descriptor stays open all the while.
      if (at < busyBytes.size() / 2 && write(file, busyBytes.data() + at, 1) == 1) ++at;
      usleep(2000);
    }
    const ssize_t rest = static_cast<ssize_t>(busyBytes.size() - at);
    if (write(file, busyBytes.data() + at, busyBytes.size() - at) != rest) _exit(1);
    close(file);
    _exit(0);
  }
  char signal = 0;
  ASSERT_EQ(read(ready[0], &signal, 1), 1);
  const std::string listBefore = contentOf(bbs / "FILES.BBS");
  runKelpra();
  EXPECT_TRUE(fs::exists(bbs / "files" / "DONE.ZIP"));
  EXPECT_TRUE(fs::exists(bbs.upload("busy.zip")));
  // Together with the check above, this means incoming holds the one copy and nothing was
  // published.
  EXPECT_EQ(placesOf("BUSY.ZIP"), 1);
  const std::string listAfter = contentOf(bbs / "FILES.BBS");
  EXPECT_EQ(listAfter.find("BUSY.ZIP"), std::string::npos);
  EXPECT_NE(listAfter.find("DONE.ZIP"), std::string::npos);

  ASSERT_EQ(write(finish[1], "f", 1), 1);
  int status = 0;
  // Waiting for the writer to exit makes sure the file is whole and closed before the second run
  // looks at it. A short write would show as exit status 1.
  ASSERT_EQ(waitpid(writer, &status, 0), writer);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  runKelpra();
  EXPECT_FALSE(fs::exists(bbs.upload("busy.zip")));
  EXPECT_TRUE(fs::exists(bbs / "files" / "BUSY.ZIP"));
  EXPECT_NE(contentOf(bbs / "FILES.BBS").find("BUSY.ZIP"), std::string::npos);
}

TEST_F(Moves, FullUploadDiskDeletesThePartialCopyAndKeepsTheArchive) {
  const fs::path small = bbs / "failed";
  // The archive has no description and so goes to failed, where 256 KiB of room meets over 1 MiB
  // of incompressible data: the copy must run out of space midway.
  if (mount("tmpfs", small.c_str(), "tmpfs", 0, "size=256k") != 0)
    GTEST_SKIP() << "no tmpfs can be mounted here (needs root)";
  makeZip(bbs.upload("big.zip"), {{"DATA.BIN", uploadBytes(3, 1 << 20)}});
  const std::string bytes = contentOf(bbs.upload("big.zip"));
  const Result result = runKelpra();
  // Looked at before the unmount, after which the path would show the directory underneath the
  // tmpfs instead.
  const bool empty = fs::directory_iterator(small) == fs::directory_iterator();
  umount(small.c_str());
  EXPECT_NE(result.output.find("FILECOPY Error - Failed File Path"), std::string::npos)
      << result.output;
  EXPECT_TRUE(empty) << "the partial copy stayed";
  EXPECT_EQ(contentOf(bbs.upload("big.zip")), bytes);
}

// An uploader who renames a new file over the upload while it is copied:
// the copy holds the old bytes, so it is not published, and the new file
// stays where it was put.
TEST_F(Moves, AnUploadReplacedUnderItsNameDuringTheCopyStaysAndIsNotPublished) {
  // Preloaded, this function stands in front of the C library's. Its first call renames the new
  // file over the upload and then does the real copy, whose descriptor still leads to the old
  // file, so old bytes are copied while the name already belongs to the new one.
  const fs::path shim = buildPreloadShim(bbs.root(), "swap_on_copy", R"(#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>
static int swapped;
ssize_t copy_file_range(int in, off_t* inAt, int out, off_t* outAt, size_t length,
                        unsigned flags) {
  static ssize_t (*real)(int, off_t*, int, off_t*, size_t, unsigned);
  if (!real) real = (ssize_t (*)(int, off_t*, int, off_t*, size_t, unsigned))dlsym(RTLD_NEXT, "copy_file_range");
  if (!swapped) {
    swapped = 1;
    rename(getenv("SWAP_FROM"), getenv("SWAP_TO"));
  }
  return real(in, inAt, out, outAt, length, flags);
}
)");
  if (shim.empty()) GTEST_SKIP() << "no C compiler for the copy shim";
  makeZip(bbs.upload("told.zip"), {{"FILE_ID.DIZ", "Described.\r\n"}});
  const std::string newer = uploadBytes(5, 4000);
  // Put in incoming beside its target, because a rename cannot cross file systems.
  put(bbs.upload(".newer"), newer);
  const std::string listBefore = contentOf(bbs / "FILES.BBS");
  std::map<std::string, std::string> environment = bbs.environment();
  // An AddressSanitizer build refuses to start when another library is loaded ahead of its
  // runtime, as the shim is; the last option turns that check off.
  environment.insert({{"LD_PRELOAD", shim.string()},
                      {"SWAP_FROM", bbs.upload(".newer").string()},
                      {"SWAP_TO", bbs.upload("told.zip").string()},
                      {"ASAN_OPTIONS", "verify_asan_link_order=0"}});
  const Result result = run({binary("kelpra"), "..\\KELPRA.CFG"}, bbs / "incoming", environment);
  EXPECT_EQ(result.output, "KELPRA v 1.0\r\n\r\nFILECOPY Error - Upload File Path\r\n");
  // The rename takes .newer away, so its absence proves the swap took place and that the checks
  // after it test something.
  EXPECT_FALSE(fs::exists(bbs.upload(".newer"))) << "the shim never ran";
  EXPECT_TRUE(contentOf(bbs.upload("told.zip")) == newer) << "the new file was deleted";
  // Dot files count too, so a temporary copy left behind would also fail this.
  EXPECT_TRUE(fs::is_empty(bbs / "files"));
  EXPECT_EQ(contentOf(bbs / "FILES.BBS"), listBefore);
}

TEST_F(Moves, RunsKilledAnywhereLeaveEveryUploadInOnePlaceWhole) {
  // The fixed seed repeats the same delays on each execution; where in its work a run is hit still
  // depends on the machine.
  std::mt19937 random(12345);
  for (int round = 0; round < 5; ++round) {
    std::map<std::string, std::string> uploads;  // upper-case name -> bytes
    std::map<std::string, std::string> hostNames;
    for (int i = 0; i < 20; ++i) {
      // All five rounds share one board, and the round number in the name (r2u7.zip, published as
      // R2U7.ZIP) keeps new uploads apart from those already in failed.
      const std::string name = "r" + std::to_string(round) + "u" + std::to_string(i) + ".zip";
      makeZip(bbs.upload(name), {{"DATA.BIN", uploadBytes(round * 100 + i, 20000 + i * 1000)}});
      std::string upper = name;
      for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      uploads[upper] = contentOf(bbs.upload(name));
      hostNames[upper] = name;
    }
    const pid_t run = startKelpra();
    // From 0 to just under 40 ms, so a kill may come before kelpra has begun its work or after it
    // is done.
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 40000));
    kill(run, SIGKILL);
    // Once the killed process is reaped, its descriptors and their locks are gone, and the next
    // run starts without it.
    waitpid(run, nullptr, 0);
    runKelpra();
    for (const auto& [name, bytes] : uploads) {
      EXPECT_EQ(placesOf(name), 1) << name << " round " << round;
      const fs::path place = whereIs(name, hostNames[name]);
      // None of these uploads has a description, so after the normal run each belongs in failed.
      EXPECT_EQ(place.parent_path().filename(), "failed") << name;
      EXPECT_TRUE(contentOf(place) == bytes) << name << " is not whole";
    }
  }
}

}  // namespace
