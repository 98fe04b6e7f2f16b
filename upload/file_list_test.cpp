/*
 * Appends to, withdraws from and date-stamps beside a file list on real files in a temporary
 * directory, and compares bytes or file times afterwards. The base fixture makes that directory
 * the current one and fixes today's date, so that relative list paths resolve there and dates can
 * be foretold. Withdrawal tests hand the result of an append back in, as it holds what is needed
 * to restore the list. Failures come from locks held through a second open file, from an fsync
 * defined here that fails for certain names, and from file size limits set in forked children,
 * where they cannot reach other tests.
 */
#include "upload/file_list.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <strings.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>

#include "dos/clock.h"
#include "dos/file.h"
#include "dos/injection.h"
#include "guards/file_lock.h"
#include "names/entry_lookup.h"
#include "testing/host_temp_tree.h"

namespace upload {
namespace {

using namespace std::string_literals;

// The exact 97 bytes that writeFoo appends. The size ends at column 21, and with the date and the
// blanks around it 33 columns stand before the description. The second line has 35 blanks because
// "  by nobody" brings two of its own.
const std::string fooEntry = "FOO.ZIP" + std::string(8, ' ') +
                             "123456  05-03-93  Foo file utility\r\n" + std::string(35, ' ') +
                             "by nobody\r\n";

class FileListTest : public testing::Test {
 protected:
  dos::EntryLookup lookup;
  void SetUp() override {
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(tree_.host());
    settings_.fileListPath = "FILES.BBS";
    dos::setToday(dos::Date{2005, 1, 7});
  }
  // The current directory and today's date belong to the whole process, so both are put back for
  // the tests that follow.
  void TearDown() override {
    dos::setToday(std::nullopt);
    std::filesystem::current_path(previous_);
  }

  // Gives fooEntry only while useTodaysDate is unset. The wait is a parameter so that a test
  // holding the lock need not sit through the default ten seconds.
  FileListAppend writeFoo(std::chrono::milliseconds lockWait = fileListLockWait) {
    return writeFileListEntry(lookup, settings_, {"FOO.ZIP     ", 123456, "05-03-93"},
                              {"Foo file utility", "  by nobody"}, lockWait);
  }

  dos::HostTempTree tree_;
  Settings settings_;
  std::filesystem::path previous_;
};

TEST_F(FileListTest, AppendsAtTheEndOrOverTheTrailingEndOfFileRun) {
  // The 97-byte entry replaces the first 97 marks of this run, so 4903 must still follow it and
  // the file keeps its length of 5003 bytes.
  const std::string longRun(5000, '\x1a');
  const struct {
    std::string before;
    std::string after;
  } cases[] = {
      {"", fooEntry},
      {"OLD\r\n", "OLD\r\n" + fooEntry},
      {"OLD\r\n\x1a", "OLD\r\n" + fooEntry},
      {"OLD\r\n\x1a\x1a\x1a", "OLD\r\n" + fooEntry},
      {"\x1a\x1a", fooEntry},
      {"A\x1a"
       "B",
       "A\x1a"
       "B" +
           fooEntry},
      // Only as much of the run as the entry covers is overwritten; a run
      // longer than one read of the tail is found from its first byte.
      {"OLD" + longRun, "OLD" + fooEntry + longRun.substr(fooEntry.size())},
  };
  for (const auto& c : cases) {
    // Written in lower case while the setting says FILES.BBS: the append has to find this file
    // whatever its letter case, for a second file beside it would leave this one unchanged.
    tree_.write("files.bbs", c.before);
    writeFoo();
    EXPECT_EQ(tree_.read("files.bbs"), c.after) << testing::PrintToString(c.before);
  }
}

TEST_F(FileListTest, CreatesAMissingFileList) {
  settings_.fileListPath = tree_.dos("lists\\FILES.BBS");
  // The directory has to exist beforehand. An append creates the list but no directory above it,
  // as the NODIR case further down shows.
  tree_.directory("lists");
  writeFoo();
  EXPECT_EQ(tree_.read("lists/FILES.BBS"), fooEntry);
}

// The entry's own 03-05-93 gives way to the fixed 7 January 2005, written 01-07-05. The size 0
// takes 15 blanks before it to end at column 21, as the six digits of fooEntry do after 8.
TEST_F(FileListTest, EntryDateIsTodaysWhenChosen) {
  settings_.useTodaysDate = true;
  writeFileListEntry(lookup, settings_, {"A.ZIP       ", 0, "03-05-93"}, {"x"});
  EXPECT_EQ(tree_.read("FILES.BBS"), "A.ZIP" + std::string(15, ' ') + "0  01-07-05  x\r\n");
}

// Tried without a list and with one: none is created, and the 0x1A that an entry would have
// overwritten is still there.
TEST_F(FileListTest, EmptyDescriptionTouchesNothing) {
  writeFileListEntry(lookup, settings_, {"FOO.ZIP     ", 1, "05-03-93"}, {});
  EXPECT_FALSE(tree_.exists("FILES.BBS"));
  tree_.write("FILES.BBS", "OLD\x1a");
  writeFileListEntry(lookup, settings_, {"FOO.ZIP     ", 1, "05-03-93"}, {});
  EXPECT_EQ(tree_.read("FILES.BBS"), "OLD\x1a");
}

TEST_F(FileListTest, AListThatCannotBeOpenedLosesTheEntry) {
  tree_.directory("adir");
  // A plain open of a FIFO for writing waits until it has a reader, and this one has none. The
  // append must report a refusal and not hang.
  ASSERT_EQ(::mkfifo(tree_.host("fifo").c_str(), 0644), 0);
  tree_.write("locked", "OLD\r\n");
  tree_.makeReadOnly("locked");
  const struct {
    const char* path;
    int status;
  } cases[] = {
      {"NODIR\\FILES.BBS", dos::codes::pathNotFound},
      {"adir", dos::codes::accessDenied},
      {"fifo", dos::codes::accessDenied},
      {"locked", dos::codes::accessDenied},
  };
  for (const auto& c : cases) {
    settings_.fileListPath = c.path;
    const FileListAppend append = writeFoo();
    EXPECT_FALSE(append.appended) << c.path;
    EXPECT_EQ(append.loss, EntryLoss::notOpened) << c.path;
    // The loss is notOpened in each case; only the status tells a missing directory from a refused
    // open.
    EXPECT_EQ(append.lossStatus, c.status) << c.path;
  }
  EXPECT_FALSE(tree_.exists("NODIR"));
  EXPECT_TRUE(std::filesystem::is_empty(tree_.host("adir")));
  EXPECT_EQ(tree_.read("locked"), "OLD\r\n");
}

// The local date and time of day of a host file's last write.
struct Stamp {
  int year, month, day, hour, minute, second;
  // Compared too, so that a stamp which drops the fraction of a second is noticed.
  long nanoseconds;
  bool operator==(const Stamp&) const = default;
};

Stamp stampOf(const std::string& hostPath) {
  struct stat status {};
  EXPECT_EQ(::stat(hostPath.c_str(), &status), 0);
  std::tm local{};
  ::localtime_r(&status.st_mtim.tv_sec, &local);
  // std::tm counts years from 1900 and months from 0, hence the two additions; setStamp takes the
  // same amounts off again.
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,         local.tm_hour,
          local.tm_min,         local.tm_sec,     status.st_mtim.tv_nsec};
}

void setStamp(const std::string& hostPath, const Stamp& stamp) {
  std::tm local{};
  local.tm_year = stamp.year - 1900;
  local.tm_mon = stamp.month - 1;
  local.tm_mday = stamp.day;
  local.tm_hour = stamp.hour;
  local.tm_min = stamp.minute;
  local.tm_sec = stamp.second;
  // With -1 mktime works out itself whether daylight saving time applies on that day. A fixed
  // value could shift the hour that stampOf reads back.
  local.tm_isdst = -1;
  // utimensat takes the access time first and the last-write time second; the second is the one
  // stampOf reads.
  const timespec times[2] = {{std::mktime(&local), stamp.nanoseconds},
                             {std::mktime(&local), stamp.nanoseconds}};
  ASSERT_EQ(::utimensat(AT_FDCWD, hostPath.c_str(), times, 0), 0);
}

// A DOS date cannot lie before 1980, so year 93 becomes 1993 but 79 becomes 2079. Month and day
// zero, or 30 February, name no day, and the archive then keeps the stamp it had.
TEST_F(FileListTest, StampSetsTheEntryDateAndKeepsTheTimeOfDay) {
  const Stamp original{2001, 6, 15, 13, 45, 27, 123456789};
  const struct {
    bool useTodaysDate;
    const char* archiveDate;
    Stamp expected;
  } cases[] = {
      {true, "03-05-93", {2005, 1, 7, 13, 45, 27, 123456789}},
      {false, "03-05-93", {1993, 3, 5, 13, 45, 27, 123456789}},
      {false, "12-31-79", {2079, 12, 31, 13, 45, 27, 123456789}},
      {false, "00-00-80", original},
      {false, "02-30-93", original},
  };
  for (const auto& c : cases) {
    const std::string archive = tree_.write("foo.zip", "PK");
    // Set again for each case, so that an unchanged stamp cannot be one left over from the case
    // before.
    setStamp(archive, original);
    settings_.useTodaysDate = c.useTodaysDate;
    stampArchiveDate(lookup, settings_, "FOO.ZIP", c.archiveDate);
    EXPECT_EQ(stampOf(archive), c.expected) << c.archiveDate << " " << c.useTodaysDate;
    EXPECT_EQ(tree_.read("foo.zip"), "PK");
  }
}

// The stamping returns nothing, so the files alone show the outcome: a read-only archive keeps its
// time, and a missing one is not created.
TEST_F(FileListTest, StampLeavesAReadOnlyOrMissingArchiveAlone) {
  const Stamp original{2001, 6, 15, 13, 45, 27, 0};
  const std::string archive = tree_.write("FOO.ZIP", "PK");
  setStamp(archive, original);
  tree_.makeReadOnly("FOO.ZIP");
  stampArchiveDate(lookup, settings_, "FOO.ZIP", "03-05-93");
  EXPECT_EQ(stampOf(archive), original);
  stampArchiveDate(lookup, settings_, "GONE.ZIP", "03-05-93");
  EXPECT_FALSE(tree_.exists("GONE.ZIP"));
}

}  // namespace
}  // namespace upload

namespace upload {
namespace {

class FileListWithdrawal : public FileListTest {};

// Restoring takes both length and marks. Over three marks the 76-byte entry made the list 73 bytes
// longer, so those are cut off and the marks put back; inside the run of 5000 the length never
// changed and only the marks return.
TEST_F(FileListWithdrawal, PutsTheListBackExactly) {
  const std::string longRun(5000, '\x1a');
  for (const std::string& before :
       {std::string("OLD\r\n"), std::string("OLD\r\n\x1a"), std::string("OLD\r\n\x1a\x1a\x1a"),
        std::string(""), "OLD" + longRun}) {
    tree_.write("files.bbs", before);
    const FileListAppend append =
        writeFileListEntry(lookup, settings_, {"FOO.ZIP     ", 123456, "05-03-93"}, {"Foo", "bar"});
    ASSERT_TRUE(append.appended);
    // Without this, an append and a withdrawal that both did nothing would pass the comparison
    // below.
    ASSERT_NE(tree_.read("files.bbs"), before);
    withdrawFileListEntry(lookup, settings_, append);
    EXPECT_EQ(tree_.read("files.bbs"), before) << testing::PrintToString(before);
  }
}

TEST_F(FileListWithdrawal, LeavesAListThatChangedSinceAlone) {
  tree_.write("files.bbs", "OLD\r\n\x1a");
  const FileListAppend append =
      writeFileListEntry(lookup, settings_, {"FOO.ZIP     ", 1, "05-03-93"}, {"Foo"});
  // Another run sharing the list appended after it.
  writeFileListEntry(lookup, settings_, {"BAR.ZIP     ", 2, "05-03-93"}, {"Bar"});
  const std::string both = tree_.read("files.bbs");
  // BAR's entry now stands after FOO's, so cutting the list back to where FOO began would take
  // BAR's away as well.
  withdrawFileListEntry(lookup, settings_, append);
  EXPECT_EQ(tree_.read("files.bbs"), both);

  withdrawFileListEntry(lookup, settings_, FileListAppend{});
  EXPECT_EQ(tree_.read("files.bbs"), both) << "nothing appended, nothing withdrawn";
}

// Another writer that took the entry out and put one of its own in its
// place, of the same length: the list's length alone cannot tell, its bytes
// can.
TEST_F(FileListWithdrawal, LeavesAnEntryRewrittenWithTheSameLengthAlone) {
  tree_.write("files.bbs", "OLD\r\n");
  const FileListAppend append =
      writeFileListEntry(lookup, settings_, {"FOO.ZIP     ", 1, "05-03-93"}, {"Foo"});
  std::string rewritten = tree_.read("files.bbs");
  const std::size_t name = rewritten.find("FOO.ZIP");
  ASSERT_NE(name, std::string::npos);
  // Three letters for three, so the length and the bytes after the name stay as the append left
  // them.
  rewritten.replace(name, 3, "BAR");
  tree_.write("files.bbs", rewritten);
  withdrawFileListEntry(lookup, settings_, append);
  EXPECT_EQ(tree_.read("files.bbs"), rewritten);
}

}  // namespace
}  // namespace upload

// The flush of this test program: a real fsync, except that one of a file or
// directory whose name begins with "noflush" (in any letter case) fails as a
// disk that cannot write would. Defined here, it stands in for the C
// library's in every call the program makes.
extern "C" int fsync(int descriptor) {
  char link[64];
  char target[4096];
  // Only a descriptor is passed in. On Linux its link under /proc/self/fd leads to the path of the
  // open file, from which the name is taken.
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", descriptor);
  // readlink does not end its text with a zero byte, so one byte of the buffer is kept free for
  // it.
  const ssize_t length = ::readlink(link, target, sizeof target - 1);
  if (length > 0) {
    target[length] = '\0';
    const char* slash = std::strrchr(target, '/');
    // Only the last part of the path counts: for noflush/FILES.BBS the flush of the file succeeds
    // and that of its directory fails.
    if (::strncasecmp(slash != nullptr ? slash + 1 : target, "noflush", 7) == 0) {
      errno = EIO;
      return -1;
    }
  }
  // Made as a direct system call, since a call to fsync from here would come back to this
  // function.
  return static_cast<int>(::syscall(SYS_fsync, descriptor));
}

namespace upload {
namespace {

using namespace std::chrono_literals;

// Runs `body` in a child process, for a limit or a memory figure of its own;
// returns what it reports, "" when all went as it should.
std::string inChild(const std::function<std::string()>& body) {
  int report[2];
  if (::pipe(report) != 0) return "no pipe";
  const pid_t child = ::fork();
  if (child < 0) return "no child";
  if (child == 0) {
    ::close(report[0]);
    // The body works on a copy of the parent's memory, so changes to variables are lost and only
    // the message and the files on disk reach the parent.
    const std::string message = body();
    // The child leaves through _exit, so it runs no exit handlers and does not go on to the other
    // tests. A message not sent whole turns into exit status 1.
    const bool sent =
        ::write(report[1], message.data(), message.size()) == static_cast<ssize_t>(message.size());
    ::_exit(sent ? 0 : 1);
  }
  ::close(report[1]);
  std::string message;
  char buffer[256];
  // Reading ends once no write end of the pipe is open, which is why the parent has closed its
  // own. It comes before the wait, as a child blocked on a full pipe would never exit.
  for (ssize_t got; (got = ::read(report[0], buffer, sizeof buffer)) > 0;)
    message.append(buffer, static_cast<std::size_t>(got));
  ::close(report[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  // A child that crashed may have sent nothing, and "" would then pass for success.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) message += " (the child failed)";
  return message;
}

class FileListGuards : public FileListTest {
 protected:
  // Another run's hold on the list: a lock through an open file of its own.
  dos::File holdLock(const std::string& path) {
    // The hold lasts as long as the returned File, so the tests keep it in a block and release it
    // by leaving that block.
    dos::File holder;
    EXPECT_EQ(dos::openForWriting(lookup, path, holder), 0);
    EXPECT_EQ(dos::lockFile(holder, 0ms), 0);
    return holder;
  }
};

TEST_F(FileListGuards, AnEntryAlreadyLastIsNotWrittenAgain) {
  // Differs from fooEntry in the last digit of the size only. With equal lengths, the bytes
  // themselves have to be compared.
  const std::string fooOther = "FOO.ZIP" + std::string(8, ' ') +
                               "123457  05-03-93  Foo file utility\r\n" + std::string(35, ' ') +
                               "by nobody\r\n";
  // Two of the rows miss the entry by one byte, one its final LF and the other its first letter;
  // such a near match does not count, and the entry is appended.
  const struct {
    std::string before;
    bool alreadyLast;
  } cases[] = {
      {"OLD\r\n" + fooEntry, true},
      {fooEntry, true},
      {"OLD\r\n" + fooEntry + "\x1a\x1a", true},  // the marks stay as they are
      {"OLD" + fooEntry, true},                   // as a run on a list without a last CR LF left it
      {fooEntry + "OLD\r\n", false},
      {"OLD\r\n" + fooOther, false},
      {fooEntry.substr(0, fooEntry.size() - 1), false},
      {fooEntry.substr(1), false},
      {"", false},
  };
  for (const auto& c : cases) {
    tree_.write("files.bbs", c.before);
    const FileListAppend append = writeFoo();
    const std::string name = testing::PrintToString(c.before);
    EXPECT_EQ(append.alreadyLast, c.alreadyLast) << name;
    EXPECT_EQ(append.appended, !c.alreadyLast) << name;
    EXPECT_EQ(append.loss, EntryLoss::none) << name;
    // For a list that is empty or holds nothing but marks, find_last_not_of gives npos, and npos +
    // 1 wraps to 0, the right end of the data.
    const std::size_t end = c.before.find_last_not_of('\x1a') + 1;
    EXPECT_EQ(tree_.read("files.bbs"),
              c.alreadyLast ? c.before : c.before.substr(0, end) + fooEntry)
        << name;
  }

  tree_.write("files.bbs", "OLD\r\n\x1a");
  const FileListAppend first = writeFoo();
  const FileListAppend second = writeFoo();
  EXPECT_TRUE(first.appended);
  EXPECT_TRUE(second.alreadyLast);
  EXPECT_EQ(tree_.read("files.bbs"), "OLD\r\n" + fooEntry);
  // The second run found the entry there and wrote nothing, so its result must not take away what
  // the first run wrote.
  withdrawFileListEntry(lookup, settings_, second);
  EXPECT_EQ(tree_.read("files.bbs"), "OLD\r\n" + fooEntry) << "an entry not written stays";
}

// Peak memory in KiB since the figure was last cleared; -1 where the host
// keeps none.
long peakKib() {
  // VmHWM is the highest resident size so far. substr(6) drops the label "VmHWM:", and stol skips
  // the blanks and stops at the unit.
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

// On Linux, writing 5 to clear_refs sets the peak back to the present resident size. False means
// that the file could not be opened or written.
bool clearPeak() { return static_cast<bool>(std::ofstream("/proc/self/clear_refs") << "5"); }

TEST_F(FileListGuards, AHugeEntryIsWrittenAndComparedInChunks) {
#ifdef KELPRA_SANITIZED
  GTEST_SKIP() << "the sanitizers' own memory hides the figure";
#endif
  const std::string report = inChild([&] {
    DescriptionLines lines;
    for (int i = 0; i < 150000; ++i)
      lines.append("line " + std::to_string(i) + " of many " + std::string(30, 'x'));
    tree_.write("FILES.BBS", "OLD\r\n");
    const ArchiveEntry entry{"HUGE.ZIP    ", 1, "05-03-93"};
    // The description is built before the peak is cleared, so its memory is already part of
    // `before` and only what the two appends add counts as growth.
    if (!clearPeak() || peakKib() < 0) return std::string("skip");
    const long before = peakKib();
    const FileListAppend first = writeFileListEntry(lookup, settings_, entry, lines);
    // Writes nothing, but has to compare the whole entry with the list's tail, so the reading side
    // is measured too.
    const FileListAppend second = writeFileListEntry(lookup, settings_, entry, lines);
    const long grown = peakKib() - before;
    // 10 << 20 is 10 MiB, well above the 4096 KiB of growth allowed below; with a small entry even
    // a full copy would go unnoticed.
    if (!first.appended || first.entryLength < (10 << 20)) return std::string("not appended");
    if (!second.alreadyLast) return std::string("appended twice");
    // The entry is some 11 MiB; a copy of it, or of the list's tail, shows.
    if (grown > 4096) return "memory grew by " + std::to_string(grown) + " KiB";
    return std::string();
  });
  if (report == "skip") GTEST_SKIP() << "this host keeps no peak memory figure to clear";
  EXPECT_EQ(report, "");
}

TEST_F(FileListGuards, AnotherRunsLockIsWaitedForThenTheEntryIsLost) {
  tree_.write("FILES.BBS", "OLD\r\n\x1a");
  {
    dos::File holder = holdLock("FILES.BBS");
    const FileListAppend append = writeFoo(30ms);
    EXPECT_FALSE(append.appended);
    EXPECT_EQ(append.loss, EntryLoss::lockTimedOut);
    EXPECT_EQ(tree_.read("FILES.BBS"), "OLD\r\n\x1a") << "nothing is written";
  }

  // Another process that lets go within the wait.
  int ready[2];
  // The pipe holds this process back until the other one has the lock. Otherwise the append might
  // run first and no waiting would be tested.
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t other = ::fork();
  ASSERT_GE(other, 0);
  if (other == 0) {
    dos::File holder;
    const bool held =
        dos::openForWriting(lookup, "FILES.BBS", holder) == 0 && dos::lockFile(holder, 0ms) == 0;
    // After this report the lock is kept for 200 ms more and goes when the process exits, well
    // within the ten seconds that the append waits by default.
    if (::write(ready[1], held ? "1" : "0", 1) != 1) ::_exit(1);
    ::usleep(200000);
    ::_exit(0);
  }
  char held = '0';
  ASSERT_EQ(::read(ready[0], &held, 1), 1);
  ASSERT_EQ(held, '1');
  const FileListAppend append = writeFoo();
  ::waitpid(other, nullptr, 0);
  EXPECT_TRUE(append.appended);
  EXPECT_EQ(tree_.read("FILES.BBS"), "OLD\r\n" + fooEntry);
}

TEST_F(FileListGuards, AWithdrawalWaitsForTheLock) {
  tree_.write("FILES.BBS", "OLD\r\n\x1a");
  const FileListAppend append = writeFoo();
  ASSERT_TRUE(append.appended);
  {
    dos::File holder = holdLock("FILES.BBS");
    withdrawFileListEntry(lookup, settings_, append, 30ms);
    EXPECT_EQ(tree_.read("FILES.BBS"), "OLD\r\n" + fooEntry) << "not had, nothing is touched";
  }
  // The same result serves again: a withdrawal that gave up on the lock changed nothing and can be
  // repeated once the lock is free.
  withdrawFileListEntry(lookup, settings_, append, 30ms);
  EXPECT_EQ(tree_.read("FILES.BBS"), "OLD\r\n\x1a");
}

TEST_F(FileListGuards, AFlushThatFailsUndoesTheEntry) {
  tree_.directory("noflush");
  tree_.directory("flushed");
  const struct {
    const char* path;    // the list, host and DOS alike
    const char* before;  // nullptr: no list yet
    bool appended;
  } cases[] = {
      {"NOFLUSH.BBS", "OLD\r\n\x1a\x1a", false}, {"NOFLUSH.BBS", "", false},
      {"noflush/FILES.BBS", nullptr, false},   // a list it created: its directory too
      {"noflush/FILES.BBS", "OLD\r\n", true},  // an existing list: the file alone
      {"flushed/FILES.BBS", nullptr, true},
  };
  for (const auto& c : cases) {
    // Rows share paths, so the list of the row before is removed; a row with nullptr needs it
    // absent to have the append create it.
    std::filesystem::remove(tree_.host(c.path));
    if (c.before != nullptr) tree_.write(c.path, c.before);
    settings_.fileListPath = c.path;
    const FileListAppend append = writeFoo();
    const std::string before = c.before != nullptr ? c.before : "";
    EXPECT_EQ(append.appended, c.appended) << c.path << " " << testing::PrintToString(before);
    EXPECT_EQ(append.loss, c.appended ? EntryLoss::none : EntryLoss::notFlushed) << c.path;
    EXPECT_EQ(append.lossStatus, c.appended ? 0 : dos::codes::writeFault) << c.path;
    // Undoing also brings back overwritten marks: the first row must end in its two 0x1A again.
    EXPECT_EQ(tree_.read(c.path), c.appended ? before + fooEntry : before) << c.path;
  }
}

TEST_F(FileListGuards, AWriteThatFailsPartWayIsUndone) {
  const std::string before = "OLD\r\n\x1a\x1a\x1a";
  tree_.write("FILES.BBS", before);
  DescriptionLines lines;
  // 2000 lines come to far more than the 1000 bytes that the child's limit leaves for the entry.
  for (int i = 0; i < 2000; ++i) lines.append("a long description, line " + std::to_string(i));
  const std::string report = inChild([&] {
    // Writes past the limit come up short, as on a full disk.
    std::signal(SIGXFSZ, SIG_IGN);
    // Room for 1000 bytes beyond the present length lets the write start and break off inside the
    // entry. SIGXFSZ is ignored because by default it would kill the child before the write could
    // report its failure.
    const rlimit limit{static_cast<rlim_t>(before.size() + 1000),
                       static_cast<rlim_t>(before.size() + 1000)};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const FileListAppend append =
        writeFileListEntry(lookup, settings_, {"BIG.ZIP     ", 1, "05-03-93"}, lines);
    if (append.appended) return std::string("appended");
    if (append.loss != EntryLoss::notWritten) return std::string("not reported as unwritten");
    if (append.lossStatus != dos::codes::diskFull)
      return "status " + std::to_string(append.lossStatus);
    return std::string();
  });
  EXPECT_EQ(report, "");
  // Parent and child share the file on disk, so this sees the list as the child's undoing left it,
  // with the three marks back.
  EXPECT_EQ(tree_.read("FILES.BBS"), before);
}

// A list that cannot grow by a single byte: the first write writes nothing
// and leaves the descriptor's offset at the start, which is not where the
// entry would have begun. The list keeps every byte.
TEST_F(FileListGuards, AnEntryNoByteOfWhichIsWrittenLeavesTheListWhole) {
  const std::string before = "OLD.ZIP  1  Was here\r\n";
  tree_.write("FILES.BBS", before);
  const std::string report = inChild([&] {
    std::signal(SIGXFSZ, SIG_IGN);
    // The limit equals the present length, and the list has no trailing marks to write over, so
    // even the entry's first byte is refused.
    const rlimit limit{static_cast<rlim_t>(before.size()), static_cast<rlim_t>(before.size())};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const FileListAppend append =
        writeFileListEntry(lookup, settings_, {"NEW.ZIP     ", 1, "05-03-93"}, {"New"});
    return append.loss == EntryLoss::notWritten ? std::string() : std::string("not unwritten");
  });
  EXPECT_EQ(report, "");
  EXPECT_EQ(tree_.read("FILES.BBS"), before);
}

}  // namespace
}  // namespace upload
