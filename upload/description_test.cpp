#include "upload/description.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "testing/host_temp_tree.h"

namespace upload {
namespace {

using namespace std::string_literals;

// Stand-ins for PKUNZIP and PKZIP: shell scripts that log their arguments
// and what their standard input and output are, read their input to the
// end, and exit with a given status. The PKUNZIP stand-in can extract a
// prepared file as FILE_ID.DIZ.
class DescriptionTest : public testing::Test {
 protected:
  void SetUp() override {
    previous_ = std::filesystem::current_path();
    previousPath_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    tree_.directory("bin");
    tree_.directory("work");
    std::filesystem::current_path(tree_.host("work"));
    ::setenv("PATH", (tree_.host("bin") + ":" + previousPath_).c_str(), 1);
    settings_.pkzipPath = tree_.dos("bin\\PKZIP.EXE");
    program("pkunzip", "PKUNZIP", 0, true);
    program("PKZIP.EXE", "PKZIP", 0, false);
  }
  void TearDown() override {
    std::filesystem::current_path(previous_);
    ::setenv("PATH", previousPath_.c_str(), 1);
  }

  void program(const std::string& fileName, const std::string& label, int exitStatus,
               bool extracts) {
    const std::string script =
        "#!/bin/sh\n"
        "in=$(stat -L -c %d:%i /proc/$$/fd/0)\n"
        "out=$(stat -L -c %d:%i /proc/$$/fd/1)\n"
        "{ printf '" +
        label +
        "'; for a in \"$@\"; do printf ' [%s]' \"$a\"; done;\n"
        "  echo \" in=$in out=$out\"; } >> " +
        tree_.host("log") +
        "\n"
        "cat > /dev/null\n"
        "echo \"(stand-in output)\"\n" +
        (extracts ? "cp " + tree_.host("diz") + " FILE_ID.DIZ\n" : "") + "exit " +
        std::to_string(exitStatus) + "\n";
    tree_.write("bin/" + fileName, script);
    ::chmod(tree_.host("bin/" + fileName).c_str(), 0755);
  }

  static std::string identity(const char* hostPath) {
    struct stat status {};
    ::stat(hostPath, &status);
    return std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino);
  }
  static std::string ownOutput() {
    struct stat status {};
    ::fstat(STDOUT_FILENO, &status);
    return std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino);
  }

  void freshWork() {
    std::filesystem::current_path(tree_.host());
    std::filesystem::remove_all(tree_.host("work"));
    tree_.directory("work");
    std::filesystem::current_path(tree_.host("work"));
  }

  std::optional<DescriptionLines> extract(std::string_view archiveName) {
    return extractDescription(settings_, archiveName, report_);
  }

  dos::HostTempTree tree_;
  Settings settings_;
  ExtractionReport report_;
  std::filesystem::path previous_;
  std::string previousPath_;
};

TEST_F(DescriptionTest, CommandLinesOfBothPkzipForms) {
  const std::string toNull = " in=" + identity("/dev/null") + " out=" + identity("/dev/null");
  const std::string toScreen = " in=" + identity("/dev/null") + " out=" + ownOutput();
  const std::string unzip = "PKUNZIP [-e] [Foo.zip] [FILE_ID.DIZ]" + toNull + "\n";
  const struct {
    const char* pkzipForm;
    std::string log;
  } cases[] = {
      {"2", unzip + "PKZIP [-#E] [Foo.zip] [FILE_ID.DIZ]" + toScreen + "\n"},
      {"02", unzip + "PKZIP [-E] [Foo.zip] [FILE_ID.DIZ]" + toNull + "\n"},
      {"", unzip + "PKZIP [-E] [Foo.zip] [FILE_ID.DIZ]" + toNull + "\n"},
  };
  tree_.write("diz", "x");
  for (const auto& c : cases) {
    tree_.write("log");
    settings_.pkzipForm = c.pkzipForm;
    extract("Foo.zip");
    EXPECT_EQ(tree_.read("log"), c.log) << "form " << c.pkzipForm;
  }
}

TEST_F(DescriptionTest, ReadsAndDeletesTheExtractedFile) {
  tree_.write("diz", "L1\r\n  L2  \r\n\x1a");
  EXPECT_EQ(extract("FOO.ZIP"), (DescriptionLines{"L1", "  L2", ""}));
  EXPECT_FALSE(tree_.exists("work/FILE_ID.DIZ"));

  tree_.write("diz", "");
  EXPECT_EQ(extract("FOO.ZIP"), DescriptionLines{});
  EXPECT_FALSE(tree_.exists("work/FILE_ID.DIZ"));
}

TEST_F(DescriptionTest, OnlyTheFileLeftBehindDecides) {
  tree_.write("diz", "text");
  const struct {
    const char* what;
    bool pkunzipThere;
    int exitStatus;
    bool extracts;
    bool alreadyThere;
    bool pkzipThere;
    bool found;
    ExtractionNote note;
  } cases[] = {
      {"failing PKUNZIP that extracted", true, 3, true, false, true, true,
       ExtractionNote::extracted},
      {"failing PKUNZIP", true, 3, false, false, true, false, ExtractionNote::pkunzipFailed},
      {"PKUNZIP that extracted nothing", true, 0, false, false, true, false,
       ExtractionNote::notExtracted},
      {"no PKUNZIP", false, 0, false, false, true, false, ExtractionNote::pkunzipNotFound},
      // A description left from before is not this archive's own.
      {"no PKUNZIP, description already there", false, 0, false, true, true, false,
       ExtractionNote::pkunzipNotFound},
      {"PKUNZIP that extracted nothing, description already there", true, 0, false, true, true,
       false, ExtractionNote::notExtracted},
      {"no PKZIP", true, 0, true, false, false, true, ExtractionNote::extracted},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(tree_.host("bin/pkunzip"));
    std::filesystem::remove(tree_.host("bin/PKZIP.EXE"));
    if (c.pkunzipThere) program("pkunzip", "PKUNZIP", c.exitStatus, c.extracts);
    if (c.pkzipThere) program("PKZIP.EXE", "PKZIP", 1, false);
    for (const char* form : {"2", ""}) {
      if (c.alreadyThere) tree_.write("work/FILE_ID.DIZ", "planted");
      settings_.pkzipForm = form;
      const auto lines = extract("FOO.ZIP");
      EXPECT_EQ(lines.has_value(), c.found) << c.what << ", form " << form;
      if (c.found) {
        EXPECT_EQ(*lines, DescriptionLines{"text"}) << c.what;
      }
      EXPECT_EQ(report_.note, c.note) << c.what;
      if (c.note == ExtractionNote::pkunzipFailed) {
        EXPECT_EQ(report_.exitStatus, 3);
      }
      EXPECT_FALSE(tree_.exists("work/FILE_ID.DIZ")) << c.what;
    }
  }
}

// Anything named FILE_ID.DIZ that cannot be cleared away stops both programs:
// PKZIP would put it into the upload.
TEST_F(DescriptionTest, ANameInTheWayRunsNeitherProgram) {
  tree_.write("diz", "own");
  const struct {
    const char* what;
    void (*plant)(dos::HostTempTree& tree);
  } cases[] = {
      {"read-only file",
       [](dos::HostTempTree& tree) {
         tree.write("work/FILE_ID.DIZ", "PLANTED");
         tree.makeReadOnly("work/FILE_ID.DIZ");
       }},
      {"read-only file in lower case",
       [](dos::HostTempTree& tree) {
         tree.write("work/file_id.diz", "PLANTED");
         tree.makeReadOnly("work/file_id.diz");
       }},
      {"directory", [](dos::HostTempTree& tree) { tree.directory("work/FILE_ID.DIZ"); }},
      {"FIFO",
       [](dos::HostTempTree& tree) {
         ASSERT_EQ(::mkfifo(tree.host("work/File_Id.Diz").c_str(), 0644), 0);
       }},
      {"symlink",
       [](dos::HostTempTree& tree) {
         tree.write("elsewhere", "PLANTED");
         std::filesystem::create_symlink(tree.host("elsewhere"), tree.host("work/FILE_ID.DIZ"));
       }},
      {"dangling symlink",
       [](dos::HostTempTree& tree) {
         std::filesystem::create_symlink(tree.host("nothing"), tree.host("work/FILE_ID.DIZ"));
       }},
  };
  for (const auto& c : cases) {
    freshWork();
    c.plant(tree_);
    tree_.write("log");
    EXPECT_EQ(extract("FOO.ZIP"), std::nullopt) << c.what;
    EXPECT_EQ(report_.note, ExtractionNote::descriptionInTheWay) << c.what;
    EXPECT_EQ(tree_.read("log"), "") << c.what << ": a program ran";
  }
  // Writable case twins are all cleared.
  freshWork();
  tree_.write("work/FILE_ID.DIZ", "PLANTED");
  tree_.write("work/file_id.diz", "PLANTED");
  EXPECT_EQ(extract("FOO.ZIP"), DescriptionLines{"own"});
  EXPECT_EQ(report_.note, ExtractionNote::extracted);
}

TEST_F(DescriptionTest, PkzipInTheCurrentDirectoryIsNeverRun) {
  tree_.write("diz", "own");
  program("../work/PKZIP.EXE", "UPLOADED-PKZIP", 0, false);
  const std::string work = tree_.host("work");
  std::filesystem::create_symlink(work, tree_.host("alias"));
  for (const std::string& line6 :
       {std::string("."), std::string(".\\"), tree_.dos("work"), tree_.dos("alias") + "\\"}) {
    std::string path = line6;
    if (path.back() != '\\') path += '\\';
    settings_.pkzipPath = path + "PKZIP.EXE";
    for (const char* form : {"2", ""}) {
      tree_.write("log");
      settings_.pkzipForm = form;
      EXPECT_EQ(extract("FOO.ZIP"), DescriptionLines{"own"}) << line6;
      EXPECT_EQ(tree_.read("log").find("UPLOADED-PKZIP"), std::string::npos) << line6;
      EXPECT_NE(tree_.read("log").find("PKUNZIP"), std::string::npos) << line6;
    }
  }
}

}  // namespace
}  // namespace upload
