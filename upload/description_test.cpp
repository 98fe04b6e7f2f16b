#include "upload/description.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "dos/host_temp_tree.h"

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

  dos::HostTempTree tree_;
  Settings settings_;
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
    extractDescription(settings_, "Foo.zip");
    EXPECT_EQ(tree_.read("log"), c.log) << "form " << c.pkzipForm;
  }
}

TEST_F(DescriptionTest, ReadsAndDeletesTheExtractedFile) {
  tree_.write("diz", "L1\r\n  L2  \r\n\x1a");
  EXPECT_EQ(extractDescription(settings_, "FOO.ZIP"), (DescriptionLines{"L1", "  L2", ""}));
  EXPECT_FALSE(tree_.exists("work/FILE_ID.DIZ"));

  tree_.write("diz", "");
  EXPECT_EQ(extractDescription(settings_, "FOO.ZIP"), DescriptionLines{});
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
  } cases[] = {
      {"failing PKUNZIP that extracted", true, 3, true, false, true, true},
      {"PKUNZIP that extracted nothing", true, 0, false, false, true, false},
      {"no PKUNZIP", false, 0, false, false, true, false},
      {"no PKUNZIP, description already there", false, 0, false, true, true, true},
      {"no PKZIP", true, 0, true, false, false, true},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(tree_.host("bin/pkunzip"));
    std::filesystem::remove(tree_.host("bin/PKZIP.EXE"));
    if (c.pkunzipThere) program("pkunzip", "PKUNZIP", c.exitStatus, c.extracts);
    if (c.pkzipThere) program("PKZIP.EXE", "PKZIP", 1, false);
    if (c.alreadyThere) tree_.write("work/FILE_ID.DIZ", "text");
    for (const char* form : {"2", ""}) {
      settings_.pkzipForm = form;
      const auto lines = extractDescription(settings_, "FOO.ZIP");
      EXPECT_EQ(lines.has_value(), c.found) << c.what << ", form " << form;
      if (c.found) {
        EXPECT_EQ(*lines, DescriptionLines{"text"}) << c.what;
      }
      if (c.alreadyThere) tree_.write("work/FILE_ID.DIZ", "text");
    }
  }
}

}  // namespace
}  // namespace upload
