/*
 * Drives the file operations and the line reader through DOS names, while a temporary host tree
 * supplies the files and shows what really reached the disk. Most tests set up host entries first,
 * act through the DOS layer, then compare the status, the File and the host content. The
 * short-write test changes a limit and a signal handler of the whole process, and the memory test
 * changes the environment, so both put things back at their end. Error cases check that a refused
 * call leaves the File closed and the host entries untouched.
 */
#include "dos/file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <vector>

#include "dos/free_memory.h"
#include "dos/injection.h"
#include "names/entry_lookup.h"
#include "testing/host_temp_tree.h"

using namespace std::string_literals;

namespace dos {
namespace {

// Asks for exactly `count` lines whether or not the data has ended, so a count beyond the real
// lines also shows what the reader gives after the end. The reader is new on each call and starts
// at the first byte.
std::vector<std::string> readLines(EntryLookup& lookup, const std::string& dosName,
                                   std::size_t count) {
  TextReader reader(lookup, dosName);
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < count; ++i) lines.push_back(reader.readLine());
  return lines;
}

struct LineCase {
  std::string bytes;
  std::vector<std::string> lines;  // then one more, which must be empty
};

TEST(TextReader, LinesEndAtCarriageReturn) {
  EntryLookup lookup;
  // In "a\r\r\nb" the first CR ends "a", the second ends an empty line and takes the LF with it,
  // and "b" is ended by the end of the data. In "\n\r\n" the leading LF follows no CR and stays in
  // the line. The blanks case needs the s suffix, since a plain literal would be cut at its zero
  // byte. The two long cases put the LF at offsets 4096 and 4097.
  const LineCase cases[] = {
      {"L1\r\nL2\r\n", {"L1", "L2"}},
      {"L1\r\nL2", {"L1", "L2"}},
      {"L1\r\nL2\r\n\x1a", {"L1", "L2", ""}},
      {"L1\rL2\r", {"L1", "L2"}},
      {"a\nb\nc\r\n", {"a\nb\nc"}},
      {"\r\n\r\n", {"", ""}},
      {"a\r\r\nb", {"a", "", "b"}},
      {"\n\r\n", {"\n"}},
      {"x\x1ay\r\nz", {"x"}},
      {"  two blanks \0\t\r\n"s, {"  two blanks \0\t"s}},
      {"", {}},
      // The LF of a CR LF falls into the next chunk read from the file.
      {std::string(4095, 'a') + "\r\nB", {std::string(4095, 'a'), "B"}},
      {std::string(4096, 'a') + "\r\nB", {std::string(4096, 'a'), "B"}},
  };
  HostTempTree tree;
  for (const auto& c : cases) {
    tree.write("lines.txt", c.bytes);
    std::vector<std::string> expected = c.lines;
    // Two empty lines are expected after the real ones, so the reader must stay at its end and not
    // start over or go on past a 0x1A, as with the "y" in "x\x1ay".
    expected.push_back("");
    expected.push_back("");
    EXPECT_EQ(readLines(lookup, tree.dos("LINES.TXT"), expected.size()), expected) << c.bytes;
  }
}

TEST(TextReader, WhatCannotBeOpenedReadsAsEmptyLines) {
  EntryLookup lookup;
  HostTempTree tree;
  tree.directory("DIR.TXT");
  ::mkfifo(tree.host("PIPE.TXT").c_str(), 0644);
  // The pipe has no writer, so a plain blocking open for reading would hang here; the refusal has
  // to come without waiting.
  for (const char* name : {"MISSING.TXT", "NODIR\\A.TXT", "DIR.TXT", "PIPE.TXT"}) {
    TextReader reader(lookup, tree.dos(name));
    EXPECT_FALSE(reader.isOpen()) << name;
    EXPECT_EQ(reader.readLine(), "") << name;
    EXPECT_EQ(reader.readLine(), "") << name;
  }
  TextReader nothing(lookup, "");
  EXPECT_EQ(nothing.readLine(), "");
}

TEST(TextReader, HugeLinesAndBinaryData) {
  EntryLookup lookup;
  HostTempTree tree;
  // Six megabytes without a CR force one line to be put together from many reads.
  std::string huge(6 * 1024 * 1024, 'x');
  tree.write("huge.bin", huge + "\r\nend");
  // Compared as a whole, so that a failure does not print megabytes.
  EXPECT_TRUE(readLines(lookup, tree.dos("HUGE.BIN"), 3) ==
              (std::vector<std::string>{huge, "end", ""}));

  // Every byte value in turn, many times over: the data ends at the first 0x1A.
  std::string binary;
  // Byte i holds i modulo 256, so the first CR is at offset 13 and the first 0x1A at offset 26.
  for (int i = 0; i < 300000; ++i) binary.push_back(static_cast<char>(i % 256));
  tree.write("bin.dat", binary);
  // The first line is bytes 0 to 12, with the LF at offset 10 kept as data. Byte 14 is not an LF,
  // so nothing more is consumed after the CR, and the second line is the 12 bytes 14 to 25. The
  // third is empty although most of the file is still unread.
  EXPECT_EQ(readLines(lookup, tree.dos("BIN.DAT"), 3),
            (std::vector<std::string>{binary.substr(0, 13), binary.substr(14, 12), ""}));
}

TEST(File, WriteReadSeekAndSizeThroughDosNames) {
  EntryLookup lookup;
  HostTempTree tree;
  tree.directory("Up");
  File file;
  ASSERT_EQ(createNewFile(lookup, tree.dos("UP\\NEW.ZIP"), file), 0);
  std::size_t count = 0;
  ASSERT_EQ(writeFile(file, "hello world", 11, count), 0);
  EXPECT_EQ(count, 11u);
  ASSERT_EQ(closeFile(file), 0);
  EXPECT_EQ(tree.read("Up/NEW.ZIP"), "hello world");

  // The name differs in case and in its separators from the one that created the file, yet must
  // lead to the same host entry.
  ASSERT_EQ(openForReading(lookup, tree.dos("up/new.zip"), file), 0);
  char buffer[16] = {};
  ASSERT_EQ(seekFile(file, 6), 0);
  // Sixteen bytes are asked for and five remain after offset 6, so the status is 0 and the count
  // alone tells that the end was reached.
  ASSERT_EQ(readFile(file, buffer, sizeof buffer, count), 0);
  EXPECT_EQ(std::string(buffer, count), "world");
  int64_t position = 0, size = 0;
  ASSERT_EQ(filePosition(file, position), 0);
  ASSERT_EQ(fileSize(file, size), 0);
  EXPECT_EQ(position, 11);
  EXPECT_EQ(size, 11);
  // Reading at the end is no error: the status stays 0 and the count is 0.
  ASSERT_EQ(readFile(file, buffer, sizeof buffer, count), 0);
  EXPECT_EQ(count, 0u);
  // A read-only handle cannot write.
  EXPECT_NE(writeFile(file, "x", 1, count), 0);
  EXPECT_EQ(closeFile(file), 0);
  // The first close emptied the File, so a second close and a read both find no descriptor.
  EXPECT_EQ(closeFile(file), codes::invalidHandle);
  EXPECT_EQ(readFile(file, buffer, 1, count), codes::invalidHandle);

  // Opening for writing keeps the content: the five bytes of "HELLO" replace the first five and "
  // world" stays behind them.
  ASSERT_EQ(openForWriting(lookup, tree.dos("UP\\NEW.ZIP"), file), 0);
  ASSERT_EQ(writeFile(file, "HELLO", 5, count), 0);
  // Reads and writes at an offset leave the position where it was.
  ASSERT_EQ(writeFileAt(file, 6, "W", 1, count), 0);
  // From offset 4 of "HELLO World" seven bytes are left. The position is still 5 afterwards, where
  // the plain write ended.
  ASSERT_EQ(readFileAt(file, 4, buffer, sizeof buffer, count), 0);
  EXPECT_EQ(std::string(buffer, count), "O World");
  ASSERT_EQ(filePosition(file, position), 0);
  EXPECT_EQ(position, 5);
  ASSERT_EQ(writeFileAt(file, 6, "w", 1, count), 0);
  closeFile(file);
  EXPECT_EQ(tree.read("Up/NEW.ZIP"), "HELLO world");

  std::string bytes;
  EXPECT_EQ(readWholeFile(lookup, tree.dos("UP\\NEW.ZIP"), bytes), 0);
  EXPECT_EQ(bytes, "HELLO world");
  EXPECT_EQ(readWholeFile(lookup, tree.dos("UP\\NONE.ZIP"), bytes), codes::fileNotFound);
}

// A missing last component gives 2, while a missing directory gives 3. A regular file used as a
// directory also gives 3.
TEST(File, OpenErrorsAreDosCodes) {
  EntryLookup lookup;
  HostTempTree tree;
  tree.directory("dir.zip");
  tree.write("file.zip");
  File file;
  EXPECT_EQ(openForReading(lookup, tree.dos("MISSING.ZIP"), file), codes::fileNotFound);
  EXPECT_EQ(openForReading(lookup, tree.dos("NODIR\\A.ZIP"), file), codes::pathNotFound);
  EXPECT_EQ(openForReading(lookup, tree.dos("FILE.ZIP\\A.ZIP"), file), codes::pathNotFound);
  EXPECT_EQ(openForReading(lookup, tree.dos("DIR.ZIP"), file), codes::accessDenied);
  EXPECT_EQ(createNewFile(lookup, tree.dos("NODIR\\A.ZIP"), file), codes::pathNotFound);
  EXPECT_FALSE(file.isOpen());
}

TEST(File, OpenForWritingRefusesAllButAWritableRegularFile) {
  EntryLookup lookup;
  HostTempTree tree;
  tree.write("old.zip", "old content");
  tree.write("locked.zip", "keep me");
  tree.makeReadOnly("locked.zip");
  tree.directory("dir.zip");
  tree.write("target.zip", "target");
  ::symlink(tree.host("target.zip").c_str(), tree.host("link.zip").c_str());
  ::symlink(tree.host("nowhere.zip").c_str(), tree.host("dangle.zip").c_str());
  ::mkfifo(tree.host("pipe.zip").c_str(), 0644);

  File file;
  ASSERT_EQ(openForWriting(lookup, tree.dos("OLD.ZIP"), file), 0);
  closeFile(file);
  EXPECT_EQ(tree.read("old.zip"), "old content");

  // LINK.ZIP leads to a writable regular file and is still refused, because the entry itself is a
  // link.
  for (const char* name : {"LOCKED.ZIP", "DIR.ZIP", "LINK.ZIP", "DANGLE.ZIP", "PIPE.ZIP"}) {
    EXPECT_EQ(openForWriting(lookup, tree.dos(name), file), codes::accessDenied) << name;
    EXPECT_FALSE(file.isOpen()) << name;
  }
  EXPECT_EQ(tree.read("locked.zip"), "keep me");
  EXPECT_EQ(tree.read("target.zip"), "target");
  EXPECT_FALSE(tree.exists("nowhere.zip"));
}

TEST(File, DeleteRemovesOneWritableRegularFile) {
  EntryLookup lookup;
  HostTempTree tree;
  tree.write("gone.zip");
  tree.write("locked.zip");
  tree.makeReadOnly("locked.zip");
  tree.directory("dir.zip");
  tree.write("a1.zip");
  ::symlink(tree.host("a1.zip").c_str(), tree.host("link.zip").c_str());

  EXPECT_EQ(deleteFile(lookup, tree.dos("GONE.ZIP")), 0);
  EXPECT_FALSE(tree.exists("gone.zip"));
  EXPECT_EQ(deleteFile(lookup, tree.dos("GONE.ZIP")), codes::fileNotFound);
  EXPECT_EQ(deleteFile(lookup, tree.dos("NODIR\\GONE.ZIP")), codes::pathNotFound);
  EXPECT_EQ(deleteFile(lookup, tree.dos("LOCKED.ZIP")), codes::accessDenied);
  EXPECT_EQ(deleteFile(lookup, tree.dos("DIR.ZIP")), codes::accessDenied);
  EXPECT_EQ(deleteFile(lookup, tree.dos("LINK.ZIP")), codes::accessDenied);
  // "A?.ZIP" would match a1.zip if wildcards were expanded, so that file must survive. Just a
  // failure is asked for, not a certain code.
  EXPECT_NE(deleteFile(lookup, tree.dos("A?.ZIP")), 0);
  EXPECT_NE(deleteFile(lookup, tree.dos("*.ZIP")), 0);
  for (const char* left : {"locked.zip", "dir.zip", "link.zip", "a1.zip"})
    EXPECT_TRUE(tree.exists(left)) << left;
}

TEST(File, LastWriteTimeToTheNanosecondKeepsTheAccessTime) {
  EntryLookup lookup;
  HostTempTree tree;
  std::string host = tree.write("a.zip", "x");
  // utimensat takes the access time first and the write time second. Both start out equal, so a
  // later difference comes from setFileTime.
  struct timespec times[2] = {{1000000000, 5}, {1000000000, 5}};
  ::utimensat(AT_FDCWD, host.c_str(), times, 0);

  File file;
  OpenedFile opened;
  ASSERT_EQ(openForReading(lookup, tree.dos("A.ZIP"), file, opened), 0);
  // What the open found is what a look at the open file tells.
  FileStamp stamp;
  ASSERT_EQ(getFileStamp(file, stamp), 0);
  EXPECT_EQ(opened.stamp, stamp);
  EXPECT_EQ(opened.lastAccess, (FileTime{1000000000, 5}));
  // The nanosecond part uses all nine digits, so rounding to any coarser unit would fail the
  // comparison.
  FileTime wanted{1234567890, 987654321};
  ASSERT_EQ(setFileTime(file, wanted), 0);
  ASSERT_EQ(getFileStamp(file, stamp), 0);
  EXPECT_EQ(stamp.lastWrite, wanted);
  closeFile(file);

  // Asks the host directly, so that an error shared by setting and reading through the DOS layer
  // cannot hide.
  struct stat status;
  ASSERT_EQ(::stat(host.c_str(), &status), 0);
  EXPECT_EQ(status.st_mtim.tv_sec, 1234567890);
  EXPECT_EQ(status.st_mtim.tv_nsec, 987654321);
  EXPECT_EQ(status.st_atim.tv_sec, 1000000000);
}

TEST(File, AShortWriteIsAFullDisk) {
  EntryLookup lookup;
  HostTempTree tree;
  File file;
  ASSERT_EQ(createNewFile(lookup, tree.dos("BIG.ZIP"), file), 0);
  struct rlimit saved;
  ::getrlimit(RLIMIT_FSIZE, &saved);
  // Going over the file size limit raises SIGXFSZ, which by default ends the process. With the
  // signal ignored, the write fails with EFBIG instead.
  auto previous = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit limited = saved;
  // Only the soft limit is lowered, so the process may raise it again afterwards.
  limited.rlim_cur = 1000;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);

  std::string data(4096, 'z');
  std::size_t written = 0, writtenAgain = 0;
  // The first write places 1000 of the 4096 bytes, and the second starts at the limit and places
  // none. Both results are kept and checked after the limit is restored, because it would also
  // apply to test output sent to a file.
  int status = writeFile(file, data.data(), data.size(), written);
  int again = writeFile(file, data.data(), data.size(), writtenAgain);

  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);
  EXPECT_EQ(status, codes::diskFull);
  EXPECT_EQ(written, 1000u);
  EXPECT_EQ(again, codes::diskFull);
  EXPECT_EQ(writtenAgain, 0u);
}

TEST(File, NullDeviceSwallowsWritesAndReadsEmpty) {
  EntryLookup lookup;
  File file;
  std::size_t count = 0;
  ASSERT_EQ(openForWriting(lookup, "NUL", file), 0);
  EXPECT_EQ(writeFile(file, "abc", 3, count), 0);
  EXPECT_EQ(count, 3u);
  closeFile(file);
  // The null device is recognised with a directory, an extension and lower case around its name.
  ASSERT_EQ(openForReading(lookup, "C:\\ANY\\nul.txt", file), 0);
  char byte;
  EXPECT_EQ(readFile(file, &byte, 1, count), 0);
  EXPECT_EQ(count, 0u);
  EXPECT_NE(deleteFile(lookup, "NUL"), 0);
}

TEST(File, SameFileFollowsTheHostEntry) {
  EntryLookup lookup;
  HostTempTree tree;
  tree.directory("Up");
  tree.write("Up/a.zip");
  tree.write("b.zip");
  EXPECT_TRUE(sameFile(lookup, tree.dos("UP\\A.ZIP"), tree.dos("up\\..\\Up\\a.zip")));
  EXPECT_FALSE(sameFile(lookup, tree.dos("UP\\A.ZIP"), tree.dos("B.ZIP")));
  // A missing file has no device and inode to compare, so even two identical names are not the
  // same file.
  EXPECT_FALSE(sameFile(lookup, tree.dos("UP\\X.ZIP"), tree.dos("UP\\X.ZIP")));
}

TEST(File, HostErrorsBecomeDosCodes) {
  struct Case {
    int hostErrno;
    int dosCode;
  };
  // Several host errors share one DOS code: EFBIG and EDQUOT join ENOSPC as a full disk, which is
  // why the size limit in the short-write test reports diskFull.
  const Case cases[] = {
      {ENOENT, 2}, {ENOTDIR, 3}, {EMFILE, 4}, {ENFILE, 4},  {EACCES, 5},
      {EPERM, 5},  {EISDIR, 5},  {EBADF, 6},  {EROFS, 19},  {ENXIO, 21},
      {EIO, 31},   {ENOSPC, 39}, {EFBIG, 39}, {EDQUOT, 39}, {EBUSY, 32},
  };
  for (const auto& c : cases) EXPECT_EQ(dosErrorFromErrno(c.hostErrno), c.dosCode) << c.hostErrno;
}

TEST(File, FreeWorkingMemoryIsPlentifulUnlessFixed) {
  ::unsetenv("KELPRA_FREE_MEMORY");
  EXPECT_GT(freeWorkingMemory(), 4096);
  ::setenv("KELPRA_FREE_MEMORY", "1124", 1);
  // The variable was unset at the first call, so seeing 1124 now shows that the environment is
  // looked at again.
  EXPECT_EQ(freeWorkingMemory(), 1124);
  setFreeWorkingMemory(3000);
  // The variable still says 1124, so a value set by the program goes before the environment.
  EXPECT_EQ(freeWorkingMemory(), 3000);
  // Drops the set value; otherwise 3000 would still hold and the last check, which expects more
  // than 4096 for an unusable text, would fail.
  setFreeWorkingMemory(std::nullopt);
  ::setenv("KELPRA_FREE_MEMORY", "lots", 1);
  EXPECT_GT(freeWorkingMemory(), 4096);
  ::unsetenv("KELPRA_FREE_MEMORY");
}

}  // namespace
}  // namespace dos
