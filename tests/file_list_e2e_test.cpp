// The file list under whole runs of the built kelpra: two boards sharing one
// list at once, runs killed between an entry and its move, the order in
// which an entry reaches the disk, and a power cut right after a run on a
// loop-mounted ext4 image.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

#include "testing/e2e_support.h"

namespace {

using namespace e2e;

const std::string oldLines = "OLD.ZIP         100  01-01-90  Was here first.\r\n";

// Distinct bytes per upload, so that a torn or swapped copy shows.
std::string uploadBytes(int seed, std::size_t size) {
  std::mt19937 random(static_cast<unsigned>(seed));
  std::string bytes(size, '\0');
  for (char& byte : bytes) byte = static_cast<char>(random());
  return bytes;
}

std::string descriptionText(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

struct Listing {
  std::set<std::string> names;
  std::string fault;  // "" when the list is whole
};

// Reads `list` as `old` followed by nothing but whole entries of `expected`
// (by archive name), none twice: the names listed, or the first fault.

Listing readListing(const std::string& list, const std::string& old,
                    const std::map<std::string, std::string>& expected) {
  Listing listing;
  if (list.find('\0') != std::string::npos) {
    listing.fault = "NUL bytes in the list";
    return listing;
  }
  if (list.compare(0, old.size(), old) != 0) {
    listing.fault = "the old bytes of the list changed";
    return listing;
  }
  std::size_t at = old.size();
  if (list.substr(at) == "\x1a") return listing;  // no entry yet, the old mark kept
  while (at < list.size()) {
    const std::string name = list.substr(at, list.find(' ', at) - at);
    const auto entry = expected.find(name);
    if (entry == expected.end() || list.compare(at, entry->second.size(), entry->second) != 0) {
      listing.fault = "no whole entry at byte " + std::to_string(at) + ": " +
                      testing::PrintToString(list.substr(at, 200));
      return listing;
    }
    if (!listing.names.insert(name).second) {
      listing.fault = name + " is listed twice";
      return listing;
    }
    at += entry->second.size();
  }
  return listing;
}

std::vector<std::string> kelpraIn(const fs::path& root) {
  return {binary("kelpra"), (root / "kelpra.cfg").string()};
}

// A board's configuration whose file list is `list`, a DOS path text.
void configureWithList(const fs::path& config, const std::string& list) {
  put(config,
      "End-to-end BBS\r\n\r\n" + list +
          "\r\n..\\FILES\r\n..\\FAILED\r\n..\\BIN\r\n1\r\nlabels\r\n14\r\n24\r\n32\r\n34\r\n"
          "O\r\n");
}

TEST(FileListE2e, TwoBoardsSharingOneListRunAtOnce) {
  Bbs first, second;
  const fs::path list = first / "FILES.BBS";
  configureWithList(second / "kelpra.cfg", "C:" + list.string());
  fs::remove(second / "FILES.BBS");

  // Most entries are short; every tenth is long enough to take more than
  // one write, so that entries written at once would mix.
  std::vector<std::string> longLines;
  for (int i = 0; i < 1500; ++i) longLines.push_back("long description, line " + std::to_string(i));
  std::map<std::string, std::string> expected;
  for (const auto& [board, letter] : {std::pair{&first, "A"}, std::pair{&second, "B"}}) {
    const std::vector<std::string> shortLines = {std::string("Board ") + letter + " upload",
                                                 "  of the shared list"};
    makeZip(*board / "short.zip", {{"FILE_ID.DIZ", descriptionText(shortLines)}});
    makeZip(*board / "long.zip", {{"FILE_ID.DIZ", descriptionText(longLines)}});
    for (int i = 0; i < 200; ++i) {
      const std::string name = letter + std::to_string(1000 + i) + ".ZIP";
      const bool isLong = i % 10 == 0;
      fs::copy_file(*board / (isLong ? "long.zip" : "short.zip"), board->upload(name));
      setTime(board->upload(name), 1996, 4, 12);
      expected[name] = entry(name, static_cast<long>(fs::file_size(board->upload(name))),
                             "04-12-96", isLong ? longLines : shortLines);
    }
  }

  CapturedResult one, two;
  std::thread runOne([&] {
    one = runCapturingError(kelpraIn(first.root()), first / "incoming", first.environment());
  });
  std::thread runTwo([&] {
    two = runCapturingError(kelpraIn(second.root()), second / "incoming", second.environment());
  });
  runOne.join();
  runTwo.join();
  EXPECT_EQ(one.status, 0) << one.error;
  EXPECT_EQ(two.status, 0) << two.error;

  for (const auto& [name, text] : expected)
    EXPECT_TRUE(fs::exists((name[0] == 'A' ? first : second) / "files" / name)) << name;
  const Listing listing = readListing(contentOf(list), oldLines, expected);
  ASSERT_EQ(listing.fault, "");
  for (const auto& [name, text] : expected) EXPECT_EQ(listing.names.count(name), 1u) << name;
  EXPECT_FALSE(fs::exists(second / "FILES.BBS"));
}

// Killed right at a system call (strace delivers the signal as the call
// begins), the run leaves the entry written and its upload waiting; the next
// run moves the upload and lists it once.
TEST(FileListE2e, RunKilledBetweenAnEntryAndItsMoveLeavesTheUploadListedOnce) {
  if (access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "strace is not installed";
  Bbs bbs;
  const struct {
    const char* call;  // the first of kelpra's own: the date stamp, the source's deletion
    const char* when;
    bool copied;
  } points[] = {{"utimensat", "before the copy", false},
                {"unlink", "before the source is deleted", true}};
  for (const auto& point : points) {
    const std::string before = contentOf(bbs / "FILES.BBS");
    const std::string cleared = before.substr(0, before.find_last_not_of('\x1a') + 1);
    makeZip(bbs.upload("KILLED.ZIP"),
            {{"FILE_ID.DIZ", "Killed midway\r\n"}, {"DATA.BIN", uploadBytes(7, 5000)}});
    setTime(bbs.upload("KILLED.ZIP"), 1996, 4, 12);
    const std::string bytes = contentOf(bbs.upload("KILLED.ZIP"));
    const std::string listed =
        entry("KILLED.ZIP", static_cast<long>(bytes.size()), "04-12-96", {"Killed midway"});

    const Result killed =
        run({"/usr/bin/strace", "-o", "/dev/null", "-e", std::string("trace=") + point.call, "-e",
             std::string("inject=") + point.call + ":signal=KILL:when=1", binary("kelpra"),
             "..\\KELPRA.CFG"},
            bbs / "incoming", bbs.environment());
    EXPECT_EQ(killed.status, 128 + SIGKILL) << point.when;
    EXPECT_EQ(contentOf(bbs / "FILES.BBS"), cleared + listed) << point.when;
    EXPECT_TRUE(fs::exists(bbs.upload("KILLED.ZIP"))) << point.when;
    EXPECT_EQ(fs::exists(bbs / "files" / "KILLED.ZIP"), point.copied) << point.when;

    const CapturedResult again =
        runCapturingError(kelpraIn(bbs.root()), bbs / "incoming", bbs.environment());
    EXPECT_EQ(again.status, 0) << point.when;
    EXPECT_EQ(contentOf(bbs / "FILES.BBS"), cleared + listed) << point.when << "\n" << again.error;
    EXPECT_FALSE(fs::exists(bbs.upload("KILLED.ZIP"))) << point.when;
    EXPECT_EQ(contentOf(bbs / "files" / "KILLED.ZIP"), bytes) << point.when;
    fs::remove(bbs / "files" / "KILLED.ZIP");
    put(bbs / "FILES.BBS", oldLines + "\x1a");
  }
}

// The system calls of a run on the list and the uploads, in order, with
// the names their descriptors stand for.
std::vector<std::string> tracedRun(const Bbs& bbs) {
  const fs::path trace = bbs / "trace.txt";
  run({"/usr/bin/strace", "-y", "-o", trace.string(), "-e",
       "trace=fcntl,write,pwrite64,ftruncate,fsync,close,unlink,unlinkat", binary("kelpra"),
       "..\\KELPRA.CFG"},
      bbs / "incoming", bbs.environment());
  std::vector<std::string> calls;
  std::istringstream lines(contentOf(trace));
  for (std::string line; std::getline(lines, line);) calls.push_back(line);
  fs::remove(trace);
  return calls;
}

// The first call after `from` that matches `pattern`; -1 for none.
long nextCall(const std::vector<std::string>& calls, long from, const std::string& pattern) {
  const std::regex wanted(pattern);
  for (std::size_t i = static_cast<std::size_t>(from + 1); i < calls.size(); ++i)
    if (std::regex_search(calls[i], wanted)) return static_cast<long>(i);
  return -1;
}

TEST(FileListE2e, AnEntryReachesTheDiskLockedBeforeItsUploadLeaves) {
  if (access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "strace is not installed";
  Bbs bbs;
  const std::string list = "\\d+<" + (bbs / "FILES.BBS").string() + ">";
  const std::string lock = "fcntl\\(" + list + ", F_OFD_SETLK, \\{l_type=F_WRLCK";
  const std::string flush = "fsync\\(" + list + "\\) = 0";

  makeZip(bbs.upload("A.ZIP"), {{"FILE_ID.DIZ", "Reaches the upload directory\r\n"}});
  std::vector<std::string> calls = tracedRun(bbs);
  ASSERT_TRUE(fs::exists(bbs / "files" / "A.ZIP"));
  const long locked = nextCall(calls, -1, lock);
  const long written = nextCall(calls, locked, "write(64)?\\(" + list);
  const long flushed = nextCall(calls, written, flush);
  const long closed = nextCall(calls, flushed, "close\\(" + list);
  const long deleted = nextCall(calls, closed, "unlink(at)?\\(.*\"A.ZIP\"");
  EXPECT_GE(locked, 0);
  EXPECT_GT(written, locked);
  EXPECT_GT(flushed, written);
  EXPECT_GT(closed, flushed) << "the lock is let go only after the flush";
  EXPECT_GT(deleted, closed);

  // An entry taken back when its upload cannot reach the upload directory:
  // under the lock, and the list as it was reaches the disk again.
  const std::string before = contentOf(bbs / "FILES.BBS");
  makeZip(bbs.upload("B.ZIP"), {{"FILE_ID.DIZ", "Has nowhere to go\r\n"}});
  fs::remove_all(bbs / "files");
  calls = tracedRun(bbs);
  ASSERT_TRUE(fs::exists(bbs.upload("B.ZIP")));
  EXPECT_EQ(contentOf(bbs / "FILES.BBS"), before);
  const long appended = nextCall(calls, nextCall(calls, -1, lock), flush);
  const long lockedAgain = nextCall(calls, appended, lock);
  const long withdrawn = nextCall(calls, lockedAgain, "ftruncate\\(" + list);
  const long flushedAgain = nextCall(calls, withdrawn, flush);
  EXPECT_GE(appended, 0);
  EXPECT_GT(lockedAgain, appended);
  EXPECT_GT(withdrawn, lockedAgain);
  EXPECT_GT(flushedAgain, withdrawn);
}

// Each entry is one write on a descriptor switched to appending only once
// the lock is had, so that two boards' entries cannot mix even where the
// lock is not passed on (a FUSE mount): each write lands whole at the end.
TEST(FileListE2e, EachEntryIsOneWriteThatAppends) {
  if (access("/usr/bin/strace", X_OK) != 0) GTEST_SKIP() << "strace is not installed";
  Bbs bbs;
  put(bbs / "FILES.BBS", oldLines);
  const std::string list = "\\d+<" + (bbs / "FILES.BBS").string() + ">";
  const std::map<std::string, std::vector<std::string>> uploads = {
      {"A.ZIP", {"One line"}},
      {"B.ZIP", {"Three lines", "  the second", "the third"}},
      {"C.ZIP", {"Two", "lines"}}};
  std::string expected = oldLines;
  std::vector<std::string> entries;
  for (const auto& [name, lines] : uploads) {
    makeZip(bbs.upload(name), {{"FILE_ID.DIZ", descriptionText(lines)}});
    setTime(bbs.upload(name), 1996, 4, 12);
    entries.push_back(
        entry(name, static_cast<long>(fs::file_size(bbs.upload(name))), "04-12-96", lines));
    expected += entries.back();
  }
  const std::vector<std::string> calls = tracedRun(bbs);
  ASSERT_EQ(contentOf(bbs / "FILES.BBS"), expected);

  const std::string anyWrite = "^p?write(64)?\\(" + list;
  long at = -1;
  for (const std::string& text : entries) {
    const std::string name = text.substr(0, text.find(' '));
    const long locked = nextCall(calls, at, "fcntl\\(" + list + ", F_OFD_SETLK, \\{l_type=F_WRLCK");
    const long appending = nextCall(calls, locked, "fcntl\\(" + list + ", F_SETFL, .*O_APPEND");
    const long written = nextCall(calls, appending, anyWrite);
    const long flushed = nextCall(calls, written, "fsync\\(" + list + "\\) = 0");
    ASSERT_GE(locked, 0) << name;
    ASSERT_GT(appending, locked) << name;
    ASSERT_GT(written, appending) << name;
    ASSERT_GT(flushed, written) << name;
    const std::string size = std::to_string(text.size());
    EXPECT_TRUE(std::regex_search(calls[written],
                                  std::regex("^write\\(.*, " + size + "\\) = " + size + "$")))
        << name << ": " << calls[written];
    const long another = nextCall(calls, written, anyWrite);
    EXPECT_TRUE(another < 0 || another > flushed) << name << ": " << calls[another];
    at = flushed;
  }
}

// What a power cut on an image needs: root, the loop-device tools, ext4.
std::string powerCutUnavailable() {
  if (geteuid() != 0) return "needs root";
  for (const char* tool : {"/usr/sbin/losetup", "/usr/sbin/mkfs.ext4", "/usr/sbin/fsck.ext4"})
    if (access(tool, X_OK) != 0) return std::string(tool) + " is not installed";
  return "";
}

// An image file on a loop device, mounted; unmounted and detached when this
// goes, however the test ends.
class LoopMount {
 public:
  LoopMount(const fs::path& image, const fs::path& at, bool readOnly, const fs::path& work)
      : work_(work) {
    std::vector<std::string> losetup = {"/usr/sbin/losetup", "-f", "--show"};
    if (readOnly) losetup.push_back("-r");
    losetup.push_back(image.string());
    const Result attached = run(losetup, work_);
    device_ = attached.output.substr(0, attached.output.find('\n'));
    if (attached.status != 0 || device_.empty()) return;
    fs::create_directories(at);
    if (mount(device_.c_str(), at.c_str(), "ext4", readOnly ? MS_RDONLY : 0, nullptr) == 0)
      at_ = at;
  }
  ~LoopMount() { release(); }
  LoopMount(const LoopMount&) = delete;
  LoopMount& operator=(const LoopMount&) = delete;

  bool mounted() const { return !at_.empty(); }
  void release() {
    if (!at_.empty() && umount(at_.c_str()) != 0) umount2(at_.c_str(), MNT_DETACH);
    at_.clear();
    if (!device_.empty()) run({"/usr/sbin/losetup", "-d", device_}, work_);
    device_.clear();
  }

 private:
  fs::path work_;
  std::string device_;
  fs::path at_;
};

struct CutUpload {
  std::string bytes;
  std::string entryText;
};

// A board at `root` with `count` described uploads of round `round`.
std::map<std::string, CutUpload> layBoard(const fs::path& root, int round, int count) {
  for (const char* directory : {"incoming", "files", "failed", "bin"})
    fs::create_directories(root / directory);
  fs::copy_file(binary("pkzip"), root / "bin" / "pkzip");
  configureWithList(root / "kelpra.cfg", "..\\FILES.BBS");
  put(root / "FILES.BBS", oldLines + "\x1a");
  std::map<std::string, CutUpload> uploads;
  for (int i = 0; i < count; ++i) {
    const std::string name = "CUT" + std::to_string(100 + i) + ".ZIP";
    const std::vector<std::string> lines = {
        "Upload " + std::to_string(i) + " of round " + std::to_string(round),
        "  survives the power cut"};
    const fs::path path = root / "incoming" / name;
    makeZip(path, {{"FILE_ID.DIZ", descriptionText(lines)},
                   {"DATA.BIN", uploadBytes(round * 100 + i, 10000 + i * 3000)}});
    setTime(path, 1996, 4, 12);
    const std::string bytes = contentOf(path);
    uploads[name] = {bytes, entry(name, static_cast<long>(bytes.size()), "04-12-96", lines)};
  }
  return uploads;
}

std::map<std::string, std::string> boardEnvironment() {
  return {{"PATH", KELPRA_BINARY_DIR "/bin:/usr/bin:/bin"}, {"TZ", "UTC"}};
}

// Every upload published whole with its entry whole in the list, nothing
// else in the list but its old bytes, no upload listed twice; none still
// waiting in incoming but `unfinished`, and that one whole.
void checkCutBoard(const fs::path& root, const std::map<std::string, CutUpload>& uploads,
                   const std::string& unfinished, const std::string& when) {
  std::map<std::string, std::string> expected;
  for (const auto& [name, upload] : uploads) expected[name] = upload.entryText;
  const Listing listing = readListing(contentOf(root / "FILES.BBS"), oldLines, expected);
  EXPECT_EQ(listing.fault, "") << when;
  for (const auto& [name, upload] : uploads) {
    const fs::path published = root / "files" / name;
    const fs::path waiting = root / "incoming" / name;
    ASSERT_TRUE(fs::exists(published)) << name << " " << when;
    EXPECT_TRUE(contentOf(published) == upload.bytes) << name << " is not whole " << when;
    EXPECT_EQ(listing.names.count(name), 1u) << name << " has no entry " << when;
    if (fs::exists(waiting)) {
      EXPECT_EQ(name, unfinished) << "still waiting as well " << when;
      EXPECT_TRUE(contentOf(waiting) == upload.bytes) << name << " is not whole " << when;
    }
  }
}

TEST(FileListE2e, PowerCutRightAfterARunLeavesWholeEntriesAndWholeUploads) {
  if (const std::string missing = powerCutUnavailable(); !missing.empty()) GTEST_SKIP() << missing;
  for (int round = 0; round < 3; ++round) {
    Scratch work;
    const fs::path image = work / "board.img";
    const fs::path cut = work / "cut.img";
    {
      std::ofstream(image, std::ios::binary).flush();
      fs::resize_file(image, 64 << 20);
    }
    ASSERT_EQ(run({"/usr/sbin/mkfs.ext4", "-q", "-F", image.string()}, work.root()).status, 0);
    std::map<std::string, CutUpload> uploads;
    {
      LoopMount board(image, work / "board", false, work.root());
      if (!board.mounted()) GTEST_SKIP() << "no loop device or ext4 mount here";
      uploads = layBoard(work / "board", round, 20);
      // The uploads and the old list were on the disk long before the run.
      const int settled = open((work / "board").c_str(), O_RDONLY | O_DIRECTORY);
      ASSERT_EQ(syncfs(settled), 0);
      close(settled);
      const CapturedResult result = runCapturingError(
          kelpraIn(work / "board"), work / "board" / "incoming", boardEnvironment());
      // The power goes: the disk holds what the loop device has written so
      // far, not what waits in the mounted file system's cache.
      ASSERT_EQ(
          run({"/bin/cp", "--sparse=always", image.string(), cut.string()}, work.root()).status, 0);
      EXPECT_EQ(result.status, 0) << result.error;
    }
    const CapturedResult checked =
        runCapturingError({"/usr/sbin/fsck.ext4", "-fy", cut.string()}, work.root());
    EXPECT_LE(checked.status, 1) << "fsck could not repair the image:\n"
                                 << checked.output << checked.error;
    {
      LoopMount after(cut, work / "after", true, work.root());
      ASSERT_TRUE(after.mounted()) << "round " << round;
      // Every copy reached the disk before the run went on; only the last
      // upload's deletion may be missing, as no later flush carried it.
      checkCutBoard(work / "after", uploads, uploads.rbegin()->first,
                    "after the cut, round " + std::to_string(round));
    }
    // The next run finishes what the cut interrupted.
    LoopMount again(cut, work / "again", false, work.root());
    ASSERT_TRUE(again.mounted()) << "round " << round;
    const CapturedResult next = runCapturingError(kelpraIn(work / "again"),
                                                  work / "again" / "incoming", boardEnvironment());
    EXPECT_EQ(next.status, 0) << next.error;
    checkCutBoard(work / "again", uploads, "",
                  "after the next run, round " + std::to_string(round));
  }
}

}  // namespace
