/*
 * Tests of the DOS name rule, the wildcard match, the directory search and the existence test. The
 * first two are checked on plain strings. The others run on real files: each test builds a
 * temporary tree, hands its paths over in DOS form and compares what the search reports with what
 * was written. Every such test has its own EntryLookup, so no directory index held by one carries
 * over to the next, and the files are in place before the first search.
 */
#include "dos/directory.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "dos/file.h"
#include "names/entry_lookup.h"
#include "testing/host_temp_tree.h"

namespace dos {
namespace {

// Runs one whole search. Any nonzero status ends the loop, so a failing findFirst gives an empty
// list just as a search without matches does; tests that care which it was look at the status
// themselves.
std::vector<std::string> foundNames(EntryLookup& lookup, const std::string& pattern) {
  DirectorySearch search(lookup);
  FoundFile found;
  std::vector<std::string> names;
  for (int status = search.findFirst(pattern, found); status == 0; status = search.findNext(found))
    names.push_back(found.name);
  return names;
}

// utimensat takes the access time first and the last-write time second; both get the same value
// here, and only the second matters to the search.
void setModified(const std::string& host, int64_t seconds, long nanoseconds) {
  struct timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
  ::utimensat(AT_FDCWD, host.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

TEST(DosName, OnlyNamesDosCouldHold) {
  for (const char* name :
       {"A", "FOO.ZIP", "foo.zip", "ABCDEFGH.ZIP", "README", "A.B", "{}~!#$%&.'()", "-@^_`.123"})
    EXPECT_TRUE(isDosName(name)) << name;
  // Among these are an empty base (".zip"), a dot with nothing after it ("foo."), nine characters
  // before the dot, four after it and a second dot. NUL fits the 8.3 form but is refused as a
  // device name, in either case and with an extension too.
  for (const char* name :
       {"", ".", "..", ".zip", "foo.", "ABCDEFGHI.ZIP", "A.ZIPX", "a.b.c", "too-long-name.zip",
        "a b.zip", "a+b.zip", "a*.zip", "a?.zip", "\xe9.zip", "NUL", "nul.zip", "Nul.Txt"})
    EXPECT_FALSE(isDosName(name)) << name;
}

TEST(DosName, WildcardsMatchThePaddedForm) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  };
  const Case cases[] = {
      {"*.zip", "FOO.ZIP", true},
      {"*.ZIP", "foo.zip", true},
      {"*.*", "README", true},
      {"*.*", "A.B", true},
      {"*", "README", true},
      {"*", "A.TXT", false},
      {"FOO.ZIP", "foo.zip", true},
      {"FOO", "FOO.ZIP", false},
      {"A?.TXT", "A.TXT", true},
      {"A?.TXT", "AB.TXT", true},
      {"A?.TXT", "ABC.TXT", false},
      {"F*X.ZIP", "FOO.ZIP", true},
      {"*.Z?", "A.ZIP", false},
      {"*.Z??", "A.Z", true},
      {"????????.???", "ABCDEFGH.ZIP", true},
      {"TOO-LONG-NAME.ZIP", "TOO-LONG.ZIP", false},
      {"a.b.c", "A.B", false},
      {"", "A", false},
      {"*.ZIP", "too-long-name.zip", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(directoryWildcardMatches(c.pattern, c.name), c.matches) << c.pattern << " " << c.name;
}

TEST(DirectorySearch, ListsRegularFilesWithDosNamesInByteOrder) {
  EntryLookup lookup;
  HostTempTree tree;
  tree.write("b.zip", "bb");
  tree.write("A.ZIP", "a");
  tree.write("a1.zip", "111");
  tree.makeReadOnly("a1.zip");
  tree.write("FOO.ZIP", "upper");
  tree.write("foo.zip", "lower case");
  tree.write("Foo.zip", "mixed");
  tree.directory("dir.zip");
  // "Dd.zip" sorts before "dd.zip", as 'D' is a lower byte than 'd'. The directory therefore owns
  // the name DD.ZIP, and the regular file after it must not appear.
  tree.directory("Dd.zip");
  tree.write("dd.zip", "hidden behind the directory");
  ::symlink(tree.host("b.zip").c_str(), tree.host("link.zip").c_str());
  ::mkfifo(tree.host("pipe.zip").c_str(), 0644);
  tree.write("too-long-name.zip");
  tree.write("a.b.zip");
  tree.write(".x.zip");
  tree.write("readme.txt");

  // The order is that of the host names, not of the reported ones: upper case bytes come before
  // lower case, so FOO.ZIP precedes a1.zip, though that is reported as A1.ZIP.
  EXPECT_EQ(foundNames(lookup, tree.dos("*.ZIP")),
            (std::vector<std::string>{"A.ZIP", "FOO.ZIP", "A1.ZIP", "B.ZIP"}));
  EXPECT_EQ(foundNames(lookup, tree.dos("*.*")),
            (std::vector<std::string>{"A.ZIP", "FOO.ZIP", "A1.ZIP", "B.ZIP", "README.TXT"}));

  DirectorySearch search(lookup);
  FoundFile found;
  ASSERT_EQ(search.findFirst(tree.dos("foo.zip"), found), 0);
  EXPECT_EQ(found.name, "FOO.ZIP");
  EXPECT_EQ(found.size, 5u);  // the first in byte order: "FOO.ZIP" itself
  EXPECT_EQ(found.attributes, attributes::archive);
  EXPECT_EQ(search.findNext(found), codes::noMoreFiles);

  ASSERT_EQ(search.findFirst(tree.dos("A1.ZIP"), found), 0);
  EXPECT_EQ(found.attributes, attributes::archive | attributes::readOnly);
  EXPECT_EQ(found.size, 3u);
}

TEST(DirectorySearch, ReportsSizeAndLastWriteTime) {
  EntryLookup lookup;
  HostTempTree tree;
  tree.directory("Sub");
  std::string host = tree.write("Sub/new.zip", std::string(1234, 'x'));
  std::tm local{};
  local.tm_year = 93;
  local.tm_mon = 2;
  local.tm_mday = 5;
  local.tm_hour = 14;
  local.tm_min = 37;
  local.tm_sec = 58;
  // -1 leaves it to mktime to work out whether daylight saving time applies on that date.
  local.tm_isdst = -1;
  int64_t seconds = std::mktime(&local);
  setModified(host, seconds, 250000000);
  std::string old = tree.write("Sub/old.zip");
  // 100 seconds after the start of 1970 lies before 1980, where DOS dates begin, so date and time
  // must both come out as 0.
  setModified(old, 100, 0);

  DirectorySearch search(lookup);
  FoundFile found;
  ASSERT_EQ(search.findFirst(tree.dos("SUB\\NEW.*"), found), 0);
  EXPECT_EQ(found.name, "NEW.ZIP");
  EXPECT_EQ(found.size, 1234u);
  EXPECT_EQ(found.lastWrite, (FileTime{seconds, 250000000}));
  // Years count from 1980, so 1993 gives 13, and months from 1, so tm_mon 2 becomes 3.
  EXPECT_EQ(found.date, (13 << 9) | (3 << 5) | 5);
  // DOS keeps seconds in steps of two: 58 is stored as 29.
  EXPECT_EQ(found.time, (14 << 11) | (37 << 5) | 29);

  ASSERT_EQ(search.findFirst(tree.dos("sub/OLD.ZIP"), found), 0);
  EXPECT_EQ(found.date, 0);
  EXPECT_EQ(found.time, 0);
}

TEST(DirectorySearch, StatusCodes) {
  EntryLookup lookup;
  HostTempTree tree;
  tree.write("a.zip");
  tree.directory("dir.zip");
  DirectorySearch search(lookup);
  FoundFile found;
  EXPECT_EQ(search.findFirst(tree.dos("*.ARJ"), found), codes::fileNotFound);
  // The entry exists but is a directory, so the file is missing, not the path.
  EXPECT_EQ(search.findFirst(tree.dos("DIR.ZIP"), found), codes::fileNotFound);
  EXPECT_EQ(search.findFirst(tree.dos("NODIR\\*.ZIP"), found), codes::pathNotFound);
  // A regular file used as a directory counts as a missing path.
  EXPECT_EQ(search.findFirst(tree.dos("A.ZIP\\*.ZIP"), found), codes::pathNotFound);
  EXPECT_EQ(search.findNext(found), codes::noMoreFiles);
}

TEST(DirectorySearch, ExistenceTestOfOneCandidate) {
  EntryLookup lookup;
  HostTempTree tree;
  tree.write("cfg.txt");
  tree.write("locked.txt");
  tree.makeReadOnly("locked.txt");
  tree.directory("dir.txt");
  ::symlink(tree.host("cfg.txt").c_str(), tree.host("link.txt").c_str());
  ::mkfifo(tree.host("pipe.txt").c_str(), 0644);
  tree.write("too-long-name.zip");
  tree.write("a.b.c");
  tree.directory("Bbs");
  tree.write("Bbs/a.zip");

  for (const char* name : {"CFG.TXT", "cfg.txt", "LOCKED.TXT", "C*.TXT", "?FG.*", "BBS\\A.ZIP"})
    EXPECT_TRUE(fileExistsBySearch(lookup, tree.dos(name))) << name;
  for (const char* name : {"DIR.TXT", "LINK.TXT", "PIPE.TXT", "too-long-name.zip", "a.b.c", "CFG",
                           "NONE.TXT", "NODIR\\CFG.TXT", "BBS"})
    EXPECT_FALSE(fileExistsBySearch(lookup, tree.dos(name))) << name;
  EXPECT_FALSE(fileExistsBySearch(lookup, ""));

  // The limit is on the DOS text: repeated separators make it longer.
  std::string directory = tree.dos("BBS");
  // Leaves room for at least two separators below, and keeps the unsigned subtraction from
  // wrapping.
  ASSERT_LT(directory.size(), 72u);
  // Pads the directory to 73 characters; the 5 of "A.ZIP" make 78, the longest text accepted.
  std::string longest = directory + std::string(73 - directory.size(), '\\') + "A.ZIP";
  ASSERT_EQ(longest.size(), 78u);
  EXPECT_TRUE(fileExistsBySearch(lookup, longest));
  EXPECT_FALSE(fileExistsBySearch(lookup, "\\" + longest));
}

TEST(DirectorySearch, TenThousandFilesInWellUnderASecond) {
  EntryLookup lookup;
  HostTempTree tree;
  for (int i = 0; i < 10000; ++i) {
    std::string name = tree.host("f" + std::to_string(i) + (i % 2 ? ".zip" : ".txt"));
    ::close(::open(name.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
  }
  // Timed from here, so creating the files does not count; the odd numbers give the 5000 ".zip"
  // names.
  auto start = std::chrono::steady_clock::now();
  std::vector<std::string> names = foundNames(lookup, tree.dos("*.ZIP"));
  auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(names.size(), 5000u);
#ifndef KELPRA_TIME_ALLOWANCE
// A build can define a larger factor to stretch the limit; by default it stays at 500 ms.
#define KELPRA_TIME_ALLOWANCE 1
#endif
  EXPECT_LT(elapsed, std::chrono::milliseconds(500) * KELPRA_TIME_ALLOWANCE);
}

}  // namespace
}  // namespace dos
