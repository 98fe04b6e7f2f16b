#include "upload/file_list.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>

#include "dos/clock.h"
#include "testing/host_temp_tree.h"

namespace upload {
namespace {

using namespace std::string_literals;

const std::string fooEntry = "FOO.ZIP" + std::string(8, ' ') +
                             "123456  05-03-93  Foo file utility\r\n" + std::string(35, ' ') +
                             "by nobody\r\n";

class FileListTest : public testing::Test {
 protected:
  void SetUp() override {
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(tree_.host());
    settings_.fileListPath = "FILES.BBS";
    dos::setToday(dos::Date{2005, 1, 7});
  }
  void TearDown() override {
    dos::setToday(std::nullopt);
    std::filesystem::current_path(previous_);
  }

  void writeFoo() {
    writeFileListEntry(settings_, {"FOO.ZIP     ", 123456, "05-03-93"},
                       {"Foo file utility", "  by nobody"});
  }

  dos::HostTempTree tree_;
  Settings settings_;
  std::filesystem::path previous_;
};

TEST_F(FileListTest, AppendsAtTheEndOrOverTheTrailingEndOfFileRun) {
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
    tree_.write("files.bbs", c.before);
    writeFoo();
    EXPECT_EQ(tree_.read("files.bbs"), c.after) << testing::PrintToString(c.before);
  }
}

TEST_F(FileListTest, CreatesAMissingFileList) {
  settings_.fileListPath = tree_.dos("lists\\FILES.BBS");
  tree_.directory("lists");
  writeFoo();
  EXPECT_EQ(tree_.read("lists/FILES.BBS"), fooEntry);
}

TEST_F(FileListTest, EntryDateIsTodaysWhenChosen) {
  settings_.useTodaysDate = true;
  writeFileListEntry(settings_, {"A.ZIP       ", 0, "03-05-93"}, {"x"});
  EXPECT_EQ(tree_.read("FILES.BBS"), "A.ZIP" + std::string(15, ' ') + "0  01-07-05  x\r\n");
}

TEST_F(FileListTest, EmptyDescriptionTouchesNothing) {
  writeFileListEntry(settings_, {"FOO.ZIP     ", 1, "05-03-93"}, {});
  EXPECT_FALSE(tree_.exists("FILES.BBS"));
  tree_.write("FILES.BBS", "OLD\x1a");
  writeFileListEntry(settings_, {"FOO.ZIP     ", 1, "05-03-93"}, {});
  EXPECT_EQ(tree_.read("FILES.BBS"), "OLD\x1a");
}

TEST_F(FileListTest, UnwritableFileListLosesTheEntrySilently) {
  tree_.directory("adir");
  ASSERT_EQ(::mkfifo(tree_.host("fifo").c_str(), 0644), 0);
  tree_.write("locked", "OLD\r\n");
  tree_.makeReadOnly("locked");
  for (const char* path : {"NODIR\\FILES.BBS", "adir", "fifo", "locked"}) {
    settings_.fileListPath = path;
    writeFoo();
  }
  EXPECT_FALSE(tree_.exists("NODIR"));
  EXPECT_TRUE(std::filesystem::is_empty(tree_.host("adir")));
  EXPECT_EQ(tree_.read("locked"), "OLD\r\n");
}

// The local date and time of day of a host file's last write.
struct Stamp {
  int year, month, day, hour, minute, second;
  long nanoseconds;
  bool operator==(const Stamp&) const = default;
};

Stamp stampOf(const std::string& hostPath) {
  struct stat status {};
  EXPECT_EQ(::stat(hostPath.c_str(), &status), 0);
  std::tm local{};
  ::localtime_r(&status.st_mtim.tv_sec, &local);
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
  local.tm_isdst = -1;
  const timespec times[2] = {{std::mktime(&local), stamp.nanoseconds},
                             {std::mktime(&local), stamp.nanoseconds}};
  ASSERT_EQ(::utimensat(AT_FDCWD, hostPath.c_str(), times, 0), 0);
}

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
    setStamp(archive, original);
    settings_.useTodaysDate = c.useTodaysDate;
    stampArchiveDate(settings_, "FOO.ZIP", c.archiveDate);
    EXPECT_EQ(stampOf(archive), c.expected) << c.archiveDate << " " << c.useTodaysDate;
    EXPECT_EQ(tree_.read("foo.zip"), "PK");
  }
}

TEST_F(FileListTest, StampLeavesAReadOnlyOrMissingArchiveAlone) {
  const Stamp original{2001, 6, 15, 13, 45, 27, 0};
  const std::string archive = tree_.write("FOO.ZIP", "PK");
  setStamp(archive, original);
  tree_.makeReadOnly("FOO.ZIP");
  stampArchiveDate(settings_, "FOO.ZIP", "03-05-93");
  EXPECT_EQ(stampOf(archive), original);
  stampArchiveDate(settings_, "GONE.ZIP", "03-05-93");
  EXPECT_FALSE(tree_.exists("GONE.ZIP"));
}

}  // namespace
}  // namespace upload

namespace upload {
namespace {

class FileListWithdrawal : public FileListTest {};

TEST_F(FileListWithdrawal, PutsTheListBackExactly) {
  const std::string longRun(5000, '\x1a');
  for (const std::string& before :
       {std::string("OLD\r\n"), std::string("OLD\r\n\x1a"), std::string("OLD\r\n\x1a\x1a\x1a"),
        std::string(""), "OLD" + longRun}) {
    tree_.write("files.bbs", before);
    const FileListAppend append =
        writeFileListEntry(settings_, {"FOO.ZIP     ", 123456, "05-03-93"}, {"Foo", "bar"});
    ASSERT_TRUE(append.appended);
    ASSERT_NE(tree_.read("files.bbs"), before);
    withdrawFileListEntry(settings_, append);
    EXPECT_EQ(tree_.read("files.bbs"), before) << testing::PrintToString(before);
  }
}

TEST_F(FileListWithdrawal, LeavesAListThatChangedSinceAlone) {
  tree_.write("files.bbs", "OLD\r\n\x1a");
  const FileListAppend append =
      writeFileListEntry(settings_, {"FOO.ZIP     ", 1, "05-03-93"}, {"Foo"});
  // Another run sharing the list appended after it.
  writeFileListEntry(settings_, {"BAR.ZIP     ", 2, "05-03-93"}, {"Bar"});
  const std::string both = tree_.read("files.bbs");
  withdrawFileListEntry(settings_, append);
  EXPECT_EQ(tree_.read("files.bbs"), both);

  withdrawFileListEntry(settings_, FileListAppend{});
  EXPECT_EQ(tree_.read("files.bbs"), both) << "nothing appended, nothing withdrawn";
}

}  // namespace
}  // namespace upload
