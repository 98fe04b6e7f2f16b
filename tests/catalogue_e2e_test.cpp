// kelpra-list as a program: its names against bsdtar's on archives written
// by today's tools, and member names holding control bytes, shown on a
// terminal and passed byte for byte to a pipe. And a batch run on a ZIP
// written as a stream, with and without its central directory.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "testing/e2e_support.h"

namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;

Names lines(const std::string& text) {
  Names names;
  std::stringstream in(text);
  std::string line;
  while (std::getline(in, line)) names.push_back(line);
  return names;
}

std::string archiveData(const std::string& name) {
  return KELPRA_SOURCE_DIR "/archives/testdata/" + name;
}

// What the catalogue makes of a full stored path: LZH folders in the DOS
// form, every name cut to 12 characters.
std::string asCatalogued(std::string name, bool dosFolders) {
  if (dosFolders) {
    for (char& c : name) {
      if (c == '/') c = '\\';
    }
  }
  return name.substr(0, 12);
}

TEST(CatalogueE2eTest, NamesAgreeWithBsdtarOnTodaysArchives) {
  if (!fs::exists("/usr/bin/bsdtar")) {
    GTEST_SKIP() << "bsdtar (Debian libarchive-tools) is not installed: names not compared";
  }
  struct Case {
    const char* archive;
    bool lzh;
  };
  const Case cases[] = {
      {"LEVEL0.LZH", true},    {"LEVEL2.LZH", true},  {"LEVEL3.LZH", true},
      {"DEEPPATH.LZH", true},  {"STREAM.ZIP", false}, {"STREAMED3.ZIP", false},
      {"PYSTREAM.ZIP", false}, {"JAVA.ZIP", false},   {"ZIP64.ZIP", false},
      {"FOLDER.ZIP", false},   {"DIZ.ZIP", false},
  };
  e2e::Scratch scratch;
  for (const Case& c : cases) {
    const e2e::Result listed =
        e2e::run({e2e::binary("kelpra-list"), archiveData(c.archive)}, scratch.root());
    const e2e::Result reference =
        e2e::run({"/usr/bin/bsdtar", "-tf", archiveData(c.archive)}, scratch.root());
    ASSERT_EQ(listed.status, 0) << c.archive;
    ASSERT_EQ(reference.status, 0) << c.archive;
    Names expected;
    for (const std::string& name : lines(reference.output)) {
      expected.push_back(asCatalogued(name, c.lzh));
    }
    EXPECT_EQ(lines(listed.output), expected) << c.archive;
  }
  // Level 1 keeps its folder outside the name field, and so the name alone.
  const e2e::Result level1 =
      e2e::run({e2e::binary("kelpra-list"), archiveData("LEVEL1.LZH")}, scratch.root());
  const e2e::Result reference =
      e2e::run({"/usr/bin/bsdtar", "-tf", archiveData("LEVEL1.LZH")}, scratch.root());
  Names baseNames;
  for (const std::string& name : lines(reference.output)) {
    baseNames.push_back(name.substr(name.rfind('/') + 1));
  }
  EXPECT_EQ(lines(level1.output), baseNames);
}

// Runs `argv` in `directory` with its standard output on a new
// pseudo-terminal (output processing off, so no CR is added) under the
// locale `locale`; returns every byte the terminal received.
std::string runOnTerminal(const std::vector<std::string>& argv, const fs::path& directory,
                          const std::string& locale) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return "no pty";
  const std::string slaveName = ::ptsname(master);
  std::vector<std::string> args = argv;
  std::vector<char*> argp;
  for (std::string& arg : args) argp.push_back(arg.data());
  argp.push_back(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    ::setsid();
    const int slave = ::open(slaveName.c_str(), O_RDWR);
    termios modes{};
    ::tcgetattr(slave, &modes);
    modes.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    ::tcsetattr(slave, TCSANOW, &modes);
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(slave, 1);
    ::dup2(null, 2);
    if (::chdir(directory.c_str()) != 0) ::_exit(126);
    ::setenv("LC_ALL", locale.c_str(), 1);
    ::execv(argp[0], argp.data());
    ::_exit(127);
  }
  std::string received;
  char buffer[4096];
  ssize_t n = 0;
  // Once the program has ended and the terminal's last end is closed, the
  // read fails (EIO): everything it wrote has been read.
  while ((n = ::read(master, buffer, sizeof buffer)) > 0) received.append(buffer, n);
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(master);
  return received;
}

// Local headers only; the "PK" 1 2 after them ends the walk.
std::string zipOfNames(const Names& names) {
  const auto le16 = [](std::size_t v) {
    return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8 & 0xFF)};
  };
  std::string bytes;
  for (const std::string& name : names) {
    bytes += "PK\x03\x04" + std::string(22, '\0') + le16(name.size()) + le16(0) + name;
  }
  return bytes + "PK\x01\x02" + std::string(60, '\0');
}

TEST(CatalogueE2eTest, ControlBytesEscapedOnATerminalAndExactToAPipe) {
  struct Case {
    std::string name;
    std::string utf8Terminal;
    std::string plainTerminal;
  };
  const Case cases[] = {
      // A window title set by the name: the ESC and BEL are shown, not sent.
      {"\x1b]0;PWNED\x07", "\\033]0;PWNED\\007", "\\033]0;PWNED\\007"},
      {"A\tB\x7f", "A\\011B\\177", "A\\011B\\177"},
      // The C1 CSI as a UTF-8 character, and as a lone byte.
      {"X\xc2\x9b"
       "1m",
       "X\\302\\2331m", "X\xc2\\2331m"},
      {"Y\x9b"
       "2J",
       "Y\\2332J", "Y\\2332J"},
      // Printable UTF-8 and CP437 bytes above the C1 range pass.
      {"caf\xc3\xa9.TXT", "caf\xc3\xa9.TXT", "caf\xc3\xa9.TXT"},
      {"\xb0\xb1\xdb.TXT", "\xb0\xb1\xdb.TXT", "\xb0\xb1\xdb.TXT"},
  };
  Names names;
  std::string utf8Shown;
  std::string plainShown;
  std::string exact;
  for (const Case& c : cases) {
    names.push_back(c.name);
    utf8Shown += c.utf8Terminal + "\n";
    plainShown += c.plainTerminal + "\n";
    exact += c.name + "\n";
  }
  e2e::Scratch scratch;
  e2e::put(scratch / "CTRL.ZIP", zipOfNames(names));
  const std::vector<std::string> argv{e2e::binary("kelpra-list"), "CTRL.ZIP"};

  EXPECT_EQ(runOnTerminal(argv, scratch.root(), "C.UTF-8"), utf8Shown);
  EXPECT_EQ(runOnTerminal(argv, scratch.root(), "C"), plainShown);
  // A pipe or a file gets the stored bytes, whatever the locale.
  const e2e::Result piped = e2e::run(argv, scratch.root(), {{"LC_ALL", "C.UTF-8"}});
  EXPECT_EQ(piped.status, 0);
  EXPECT_EQ(piped.output, exact);
}

TEST(CatalogueE2eTest, StreamedUploadEnteredAndItsCutCopyFailed) {
  e2e::Bbs bbs;
  // The fixtures' names are longer than DOS names: uploaded under 8.3 ones.
  const std::pair<const char*, const char*> uploads[] = {{"STREAMED3.ZIP", "STREAM3.ZIP"},
                                                         {"STREAMCUT.ZIP", "STRMCUT.ZIP"}};
  for (const auto& [fixture, upload] : uploads) {
    fs::copy_file(e2e::testData(fixture), bbs.upload(upload));
    e2e::setTime(bbs.upload(upload), 1998, 6, 1);
  }
  const e2e::Result run =
      e2e::run({e2e::binary("kelpra"), "..\\KELPRA.CFG"}, bbs / "incoming", bbs.environment());
  EXPECT_EQ(run.status, 0) << run.output;
  // FILE_ID.DIZ is the third member: found only by stepping through the
  // first two. Without the directory the walk ends in the first member.
  EXPECT_TRUE(fs::exists(bbs / "files" / "STREAM3.ZIP"));
  EXPECT_TRUE(fs::exists(bbs / "failed" / "STRMCUT.ZIP"));
  const std::string list = e2e::contentOf(bbs / "FILES.BBS");
  const Names entered = lines(list);
  ASSERT_EQ(entered.size(), 4u) << list;
  EXPECT_EQ(entered[1].substr(0, 11), "STREAM3.ZIP");
  const char* description[] = {"STREAMED UPLOAD v1.0\r", "A ZIP written to a pipe, its\r",
                               "FILE_ID.DIZ the third member.\r"};
  for (std::size_t i = 0; i < 3; ++i) {
    const std::string& line = entered[i + 1];
    EXPECT_EQ(line.substr(line.size() - std::strlen(description[i])), description[i]) << line;
  }
}

}  // namespace
