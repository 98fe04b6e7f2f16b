// Whole runs with something an uploader planted under the description's
// name in the incoming directory: it is no upload, so it is neither read,
// deleted nor archived, and every upload goes where it would without it.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <set>

#include "testing/e2e_support.h"

namespace {

using namespace e2e;

const char* const uploadNames[] = {"NODIZ.ZIP", "OWN.ZIP", "SECOND.ZIP"};

// The uploads, made once so that every board gets the same bytes.
class Uploads {
 public:
  Uploads() {
    makeZip(made_ / "OWN.ZIP", {{"FILE_ID.DIZ", "Own description\r\n"}, {"A.TXT", "a"}});
    makeZip(made_ / "SECOND.ZIP", {{"FILE_ID.DIZ", "Second upload\r\n"}, {"B.TXT", "b"}});
    makeZip(made_ / "NODIZ.ZIP", {{"README.TXT", "no description\r\n"}});
  }
  void copyInto(const Bbs& bbs) const {
    for (const char* name : uploadNames) {
      fs::copy_file(made_ / name, bbs.upload(name));
      setTime(bbs.upload(name), 1993, 3, 5);
    }
  }
  long sizeOf(const std::string& name) const {
    return static_cast<long>(fs::file_size(made_ / name));
  }

 private:
  Scratch made_;
};

// What a directory holds, each file by its mode, date and a digest of its
// bytes, short enough to show when two differ.
std::map<std::string, std::string> summaryOf(const fs::path& directory) {
  std::map<std::string, std::string> summary;
  for (const auto& [name, facts] : treeSnapshot(directory))
    summary[name] = facts.substr(0, facts.find(' ', facts.find(' ') + 1)) + " #" +
                    std::to_string(std::hash<std::string>{}(facts));
  return summary;
}

// Runs kelpra, killed should it hang on a FIFO.
CapturedResult runKelpra(const Bbs& bbs) {
  return runCapturingError(
      {"/usr/bin/timeout", "-s", "KILL", "15", binary("kelpra"), "..\\KELPRA.CFG"},
      bbs / "incoming", bbs.environment());
}

TEST(PlantedNames, EveryUploadGoesWhereItWouldWithoutThem) {
  const struct {
    const char* what;
    void (*plant)(const Bbs& bbs);
  } cases[] = {
      {"read-only file",
       [](const Bbs& bbs) {
         put(bbs.upload("FILE_ID.DIZ"), "PLANTED\r\n");
         chmod(bbs.upload("FILE_ID.DIZ").c_str(), 0444);
       }},
      {"file in lower case", [](const Bbs& bbs) { put(bbs.upload("file_id.diz"), "PLANTED\r\n"); }},
      {"directory", [](const Bbs& bbs) { put(bbs.upload("FILE_ID.DIZ") / "INSIDE", "PLANTED"); }},
      {"FIFO", [](const Bbs& bbs) { mkfifo(bbs.upload("FILE_ID.DIZ").c_str(), 0666); }},
      {"symlink",
       [](const Bbs& bbs) {
         put(bbs / "planted", "PLANTED\r\n");
         fs::create_symlink("../planted", bbs.upload("FILE_ID.DIZ"));
       }},
  };
  const Uploads uploads;
  Bbs clean;
  uploads.copyInto(clean);
  const CapturedResult cleanRun = runKelpra(clean);
  ASSERT_EQ(cleanRun.output, "");
  ASSERT_EQ(contentOf(clean / "FILES.BBS"),
            "OLD.ZIP         100  01-01-90  Was here first.\r\n" +
                entry("OWN.ZIP", uploads.sizeOf("OWN.ZIP"), "03-05-93", {"Own description"}) +
                entry("SECOND.ZIP", uploads.sizeOf("SECOND.ZIP"), "03-05-93", {"Second upload"}));
  ASSERT_EQ(namesIn(clean / "files"), (std::set<std::string>{"OWN.ZIP", "SECOND.ZIP"}));
  ASSERT_EQ(namesIn(clean / "failed"), std::set<std::string>{"NODIZ.ZIP"});

  for (const auto& c : cases) {
    Bbs bbs;
    c.plant(bbs);
    const auto planted = treeSnapshot(bbs / "incoming");
    const std::string target = contentOf(bbs / "planted");
    uploads.copyInto(bbs);
    const CapturedResult result = runKelpra(bbs);
    EXPECT_EQ(result.status, 0) << c.what;
    EXPECT_EQ(result.output, "") << c.what;
    EXPECT_EQ(contentOf(bbs / "FILES.BBS"), contentOf(clean / "FILES.BBS")) << c.what << "\n"
                                                                            << result.error;
    EXPECT_EQ(summaryOf(bbs / "files"), summaryOf(clean / "files")) << c.what;
    EXPECT_EQ(summaryOf(bbs / "failed"), summaryOf(clean / "failed")) << c.what;
    EXPECT_EQ(treeSnapshot(bbs / "incoming"), planted) << c.what << ": the planted entry changed";
    EXPECT_EQ(contentOf(bbs / "planted"), target) << c.what;
  }
}

}  // namespace
