#include "dos/exec.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "names/entry_lookup.h"
#include "testing/scoped_temp_dir.h"

namespace dos {
namespace {

namespace fs = std::filesystem;

// A scratch tree: bin/ on PATH, bbs/ for programs named by path, work/ as
// the current directory where uploads lie.
class ExecTest : public ::testing::Test {
 protected:
  EntryLookup lookup;
  void SetUp() override {
    fs::create_directories(root_ / "bin");
    fs::create_directories(root_ / "bbs");
    fs::create_directories(root_ / "work");
    fs::current_path(root_ / "work");
    const char* path = std::getenv("PATH");
    oldPath_ = path ? path : "";
    setPath(bin());
  }

  void TearDown() override { setenv("PATH", oldPath_.c_str(), 1); }

  std::string bin() const { return (root_ / "bin").string(); }
  std::string work() const { return (root_ / "work").string(); }
  std::string record() const { return (root_ / "record").string(); }
  void setPath(const std::string& path) { setenv("PATH", path.c_str(), 1); }

  // The DOS text naming a host file of the scratch tree, e.g. C:\tmp\...\X.
  std::string dosName(const fs::path& hostFile) const {
    std::string text = "C:" + hostFile.string();
    for (char& c : text)
      if (c == '/') c = '\\';
    return text;
  }

  static void writeFile(const fs::path& file, const std::string& content, bool executable) {
    std::ofstream(file, std::ios::binary) << content;
    fs::permissions(file, executable ? fs::perms(0755) : fs::perms(0644));
  }

  // A program that appends what it was given to the record: its own tag, one
  // line per argument, and where its standard input and output lead.
  void writeRecorder(const fs::path& file, const std::string& tag, const std::string& extra = "") {
    writeFile(file,
              "#!/bin/sh\n"
              "PATH=/usr/bin:/bin\n"
              "in=$(readlink /proc/$$/fd/0)\n"
              "out=$(readlink /proc/$$/fd/1)\n"
              "{ echo \"tag=" +
                  tag +
                  "\"\n"
                  "  for a in \"$@\"; do printf 'arg=%s\\n' \"$a\"; done\n"
                  "  echo \"in=$in\"; echo \"out=$out\"; } >> '" +
                  record() + "'\n" + extra,
              true);
  }

  std::vector<std::string> recorded() const {
    std::vector<std::string> lines;
    std::ifstream in(record());
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  // The program started as the run starts its own: the arguments one by one.
  int run(const std::string& program, const std::vector<std::string>& arguments = {},
          bool outputToNull = false) {
    return runProgramWith(
        lookup, {.program = program, .arguments = arguments, .outputToNull = outputToNull});
  }

  // Entered so that leaving it restores the current directory.
  testing_support::ScopedTempDir scratch_{"kelpra-exec",
                                          testing_support::ScopedTempDir::Enter::yes};
  const fs::path root_ = scratch_.path();
  std::string oldPath_;
};

TEST_F(ExecTest, TheProgramGetsItsWordsAndTheNullDeviceForInput) {
  struct Case {
    const char* program;
    std::vector<std::string> arguments;
    bool outputToNull;
  };
  const Case cases[] = {
      {"PKUNZIP", {"-e", "FOO.ZIP", "FILE_ID.DIZ"}, true},
      {"pkunzip", {"-e", "foo.zip", "FILE_ID.DIZ"}, false},
      {"PKUNZIP", {}, false},
  };
  writeRecorder(root_ / "bin" / "pkunzip", "pkunzip");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    fs::remove(record());
    EXPECT_EQ(run(c.program, c.arguments, c.outputToNull), 0);
    std::vector<std::string> expected = {"tag=pkunzip"};
    for (const std::string& argument : c.arguments) expected.push_back("arg=" + argument);
    expected.push_back("in=/dev/null");
    const std::vector<std::string> lines = recorded();
    ASSERT_EQ(lines.size(), expected.size() + 1);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.end() - 1), expected);
    EXPECT_EQ(lines.back() == "out=/dev/null", c.outputToNull) << lines.back();
  }
}

// Arguments given one by one stay whole whatever they hold, and a program
// named by a relative path from here still starts when it works elsewhere:
// in the directory it was given open, whatever its name has come to hold.
TEST_F(ExecTest, ProgramRunKeepsEachArgumentWholeAndStartsWhereItIsTold) {
  fs::create_directories(root_ / "work" / "tools");
  writeRecorder(root_ / "work" / "tools" / "pkzip", "pkzip",
                "printf 'cwd=%s\\n' \"$(pwd -P)\" >> '" + record() + "'\n");
  fs::create_directories(root_ / "room");
  const int room = ::open((root_ / "room").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(room, 0);
  fs::rename(root_ / "room", root_ / "moved");
  fs::create_directories(root_ / "room");
  const std::string archive = "/in coming/my  file\x81.zip";
  EXPECT_EQ(runProgramWith(lookup, {.program = "tools\\PKZIP.EXE",
                                    .arguments = {"-E", archive, "FILE_ID.DIZ"},
                                    .outputToNull = true,
                                    .workingDirectory = room}),
            0);
  ::close(room);
  EXPECT_EQ(recorded(), (std::vector<std::string>{
                            "tag=pkzip", "arg=-E", "arg=" + archive, "arg=FILE_ID.DIZ",
                            "in=/dev/null", "out=/dev/null", "cwd=" + (root_ / "moved").string()}));
}

TEST_F(ExecTest, BothPkzipFormsFindTheProgramByItsDosPath) {
  writeRecorder(root_ / "bbs" / "pkzip", "pkzip");
  const std::string pkzipPath = dosName(root_ / "bbs" / "PKZIP.EXE");

  EXPECT_EQ(run(pkzipPath, {"-#E", "FOO.ZIP", "FILE_ID.DIZ"}), 0);
  EXPECT_EQ(run(pkzipPath, {"-E", "FOO.ZIP", "FILE_ID.DIZ"}, true), 0);
  const std::vector<std::string> lines = recorded();
  ASSERT_EQ(lines.size(), 12u);
  EXPECT_EQ(lines[1], "arg=-#E");
  EXPECT_EQ(lines[2], "arg=FOO.ZIP");
  EXPECT_EQ(lines[3], "arg=FILE_ID.DIZ");
  EXPECT_NE(lines[5], "out=/dev/null");  // the direct form writes to the screen
  EXPECT_EQ(lines[7], "arg=-E");
  EXPECT_EQ(lines[11], "out=/dev/null");

  // The file under its full name wins over the one without the extension.
  writeRecorder(root_ / "bbs" / "pkzip.exe", "pkzip.exe");
  fs::remove(record());
  EXPECT_EQ(run(pkzipPath, {"-#E", "FOO.ZIP", "FILE_ID.DIZ"}), 0);
  EXPECT_EQ(recorded().at(0), "tag=pkzip.exe");
}

TEST_F(ExecTest, SearchTriesComExeBatThenTheBareName) {
  writeRecorder(root_ / "bin" / "tool.com", "com");
  writeRecorder(root_ / "bin" / "TOOL.EXE", "exe");
  writeRecorder(root_ / "bin" / "Tool.Bat", "bat");
  writeRecorder(root_ / "bin" / "tool", "bare");
  writeFile(root_ / "bin" / "TOOL.COM", "not runnable", false);
  const std::pair<const char*, const char*> order[] = {
      {"com", "tool.com"}, {"exe", "TOOL.EXE"}, {"bat", "Tool.Bat"}, {"bare", "tool"}};
  for (const auto& [tag, file] : order) {
    fs::remove(record());
    EXPECT_EQ(run("TOOL"), 0);
    EXPECT_EQ(recorded().at(0), std::string("tag=") + tag);
    fs::remove(root_ / "bin" / file);  // the next in order must be found now
  }
  EXPECT_EQ(run("TOOL"), -1);
}

// The search goes through the run's index of each PATH directory: a program
// installed, replaced by a case twin or removed after an earlier search is
// seen, whether the directory reports its changes or only its stamp shows them.
TEST_F(ExecTest, ChangesToAPathDirectoryAfterASearchAreSeen) {
  for (const bool watched : {true, false}) {
    lookup.allowWatches(watched);
    const fs::path bin = root_ / (watched ? "watched" : "stamped");
    fs::create_directories(bin);
    setPath(bin.string());
    // Last changed long ago: a change from now on shows in the stamp.
    fs::last_write_time(bin, fs::last_write_time(bin) - std::chrono::hours(1));
    EXPECT_EQ(run("LATE"), -1) << watched;
    writeRecorder(bin / "late", "lower");
    fs::remove(record());
    EXPECT_EQ(run("LATE"), 0) << watched;
    EXPECT_EQ(recorded().at(0), "tag=lower") << watched;
    writeRecorder(bin / "Late", "mixed");
    fs::remove(record());
    EXPECT_EQ(run("LATE"), 0) << watched;
    EXPECT_EQ(recorded().at(0), "tag=mixed") << watched << ": byte order";
    fs::remove(bin / "Late");
    fs::remove(bin / "late");
    EXPECT_EQ(run("LATE"), -1) << watched;
  }
}

TEST_F(ExecTest, TheCurrentDirectoryIsNeverSearched) {
  // An upload named like the program must not run, however PATH leads here.
  writeFile(root_ / "work" / "PKUNZIP.EXE", "#!/bin/sh\n/usr/bin/touch '" + record() + "'\n", true);
  fs::create_directories(root_ / "work" / "sub");
  writeFile(root_ / "work" / "sub" / "PKUNZIP", "#!/bin/sh\n/usr/bin/touch '" + record() + "'\n",
            true);
  const std::string viaLink = (root_ / "here").string();
  fs::create_directory_symlink(work(), viaLink);
  setPath("::.:sub:" + work() + ":" + work() + "/:" + viaLink);
  EXPECT_EQ(run("PKUNZIP", {"-e", "FOO.ZIP", "FILE_ID.DIZ"}, true), -1);
  EXPECT_FALSE(fs::exists(record()));

  writeRecorder(root_ / "bin" / "pkunzip", "path");
  setPath(".:" + work() + ":" + bin());
  EXPECT_EQ(run("PKUNZIP", {"-e", "FOO.ZIP", "FILE_ID.DIZ"}, true), 0);
  EXPECT_EQ(recorded().at(0), "tag=path");

  fs::remove(record());
  setPath("sub:../bin");  // relative, but outside the current directory
  EXPECT_EQ(run("PKUNZIP", {"-e", "FOO.ZIP", "FILE_ID.DIZ"}, true), 0);
  EXPECT_EQ(recorded().at(0), "tag=path");
}

TEST_F(ExecTest, TroubleWithTheProgramComesBackAsAStatus) {
  writeFile(root_ / "bin" / "fails", "#!/bin/sh\nexit 3\n", true);
  writeFile(root_ / "bin" / "prompts", "#!/bin/sh\nread answer\n/bin/cat\nexit 7\n", true);
  writeFile(root_ / "bin" / "plain.bat", "/usr/bin/touch '" + record() + "'\n", true);
  writeFile(root_ / "bbs" / "pkzip", "#!/bin/sh\nexit 0\n", false);
  EXPECT_EQ(run("MISSING", {"-e", "FOO.ZIP"}, true), -1);
  EXPECT_EQ(run("FAILS"), 3);
  EXPECT_EQ(run("PROMPTS", {}, true), 7);
  EXPECT_EQ(run(dosName(root_ / "bbs" / "PKZIP.EXE"), {"-#E", "FOO.ZIP"}), -1);
  EXPECT_EQ(run(dosName(root_ / "nowhere" / "PKZIP.EXE"), {"-#E", "FOO.ZIP"}), -1);
  EXPECT_EQ(run(""), -1);
  // A batch file is started as a program, never read by an interpreter.
  EXPECT_EQ(run("PLAIN"), -1);
  EXPECT_FALSE(fs::exists(record()));
}

TEST_F(ExecTest, AnUploadNameIsOnePlainArgument) {
  writeRecorder(root_ / "bin" / "pkunzip", "pkunzip");
  setPath(bin() + ":/usr/bin:/bin");  // a shell, were one involved, would find touch
  const std::string name = "A$(touch${IFS}MARK)`touch${IFS}MARK`&touch${IFS}MARK;(x)'~|>.ZIP";
  EXPECT_EQ(run("PKUNZIP", {"-e", name, "FILE_ID.DIZ"}, true), 0);
  const std::vector<std::string> lines = recorded();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[2], "arg=" + name);
  EXPECT_FALSE(fs::exists(root_ / "work" / "MARK"));
  EXPECT_FALSE(fs::exists(root_ / "bin" / "MARK"));
}

TEST_F(ExecTest, TheProgramInheritsNoDescriptorsOrIgnoredSignals) {
  const int held = open(record().c_str(), O_CREAT | O_WRONLY, 0644);
  ASSERT_GE(held, 0);
  ASSERT_EQ(dup2(held, 77), 77);  // no close-on-exec flag
  const std::string marker = (root_ / "leaked").string();
  writeFile(root_ / "bin" / "probe",
            "#!/bin/sh\n[ -e /proc/$$/fd/77 ] && /usr/bin/touch '" + marker +
                "'\nkill -PIPE $$\nkill -XFSZ $$\nexit 0\n",
            true);
  struct sigaction ignore {
  }, previous{};
  ignore.sa_handler = SIG_IGN;
  // The two this process may ignore itself; other dispositions pass on as
  // a shell passes them on.
  struct sigaction previousSize {};
  sigaction(SIGPIPE, &ignore, &previous);
  sigaction(SIGXFSZ, &ignore, &previousSize);
  const int status = run("PROBE");
  sigaction(SIGPIPE, &previous, nullptr);
  sigaction(SIGXFSZ, &previousSize, nullptr);
  close(77);
  close(held);
  EXPECT_EQ(status, 128 + SIGPIPE);
  EXPECT_FALSE(fs::exists(marker));
}

}  // namespace
}  // namespace dos
