// Whole runs where an upload arrives under a name the upload or failed
// directory already holds: no such file is ever overwritten. Other bytes go
// to the failed directory (or wait, when that holds the name too); the same
// bytes again complete a move that a killed run left half done.

#include <gtest/gtest.h>

#include <set>

#include "testing/e2e_support.h"

namespace {

using namespace e2e;

const std::string oldList = "OLD.ZIP         100  01-01-90  Was here first.\r\n";

enum class Outcome { toFailed, waits, completes };

// Two archives under one name, made once: the published one and another.
class Versions {
 public:
  Versions() {
    makeZip(made_ / "first.zip", {{"FILE_ID.DIZ", "Published\r\n"}, {"DATA.TXT", "first"}});
    makeZip(made_ / "other.zip", {{"FILE_ID.DIZ", "Republished\r\n"}, {"DATA.TXT", "other"}});
    makeZip(made_ / "plain.zip", {{"README.TXT", "no description\r\n"}});
    makeZip(made_ / "later.zip", {{"FILE_ID.DIZ", "Later\r\n"}});
  }
  std::string bytes(const std::string& which) const { return contentOf(made_ / which); }
  void upload(const Bbs& bbs, const std::string& which, const std::string& name) const {
    fs::copy_file(made_ / which, bbs.upload(name));
    setTime(bbs.upload(name), 1993, 3, 5);
  }

 private:
  Scratch made_;
};

Result runKelpra(const Bbs& bbs) {
  return run({binary("kelpra"), "..\\KELPRA.CFG"}, bbs / "incoming", bbs.environment());
}

TEST(Republished, ANameInTheUploadDirectoryIsNeverOverwritten) {
  const struct {
    const char* what;
    const char* publishedAs;  // its name in the upload directory
    const char* uploadedAs;
    const char* version;  // the second upload's bytes
    bool failedHoldsOther;
    Outcome outcome;
  } cases[] = {
      {"other bytes", "PUB.ZIP", "PUB.ZIP", "other.zip", false, Outcome::toFailed},
      {"other bytes, other case", "PUB.ZIP", "pub.zip", "other.zip", false, Outcome::toFailed},
      {"other bytes, published in lower case", "pub.zip", "PUB.ZIP", "other.zip", false,
       Outcome::toFailed},
      {"other bytes, the failed directory holding the name too", "PUB.ZIP", "PUB.ZIP", "other.zip",
       true, Outcome::waits},
      {"same bytes", "PUB.ZIP", "PUB.ZIP", "first.zip", false, Outcome::completes},
      {"same bytes, other case", "PUB.ZIP", "pub.zip", "first.zip", false, Outcome::completes},
  };
  const Versions versions;
  for (const auto& c : cases) {
    Bbs bbs;
    versions.upload(bbs, "first.zip", "PUB.ZIP");
    ASSERT_EQ(runKelpra(bbs).output, "") << c.what;
    ASSERT_EQ(namesIn(bbs / "files"), std::set<std::string>{"PUB.ZIP"}) << c.what;
    if (std::string(c.publishedAs) != "PUB.ZIP")
      fs::rename(bbs / "files" / "PUB.ZIP", bbs / "files" / c.publishedAs);
    const std::string published = contentOf(bbs / "files" / c.publishedAs);
    const std::string list = contentOf(bbs / "FILES.BBS");
    ASSERT_EQ(list, oldList + entry("PUB.ZIP", static_cast<long>(published.size()), "03-05-93",
                                    {"Published"}));
    if (c.failedHoldsOther) put(bbs / "failed" / "PUB.ZIP", "an older failed upload");
    versions.upload(bbs, c.version, c.uploadedAs);
    // A later upload, so that the run is seen to go on.
    versions.upload(bbs, "later.zip", "ZZZ.ZIP");
    const long laterSize = static_cast<long>(fs::file_size(bbs.upload("ZZZ.ZIP")));

    EXPECT_EQ(runKelpra(bbs).output, "") << c.what;
    EXPECT_EQ(contentOf(bbs / "files" / c.publishedAs), published) << c.what;
    EXPECT_EQ(namesIn(bbs / "files"), (std::set<std::string>{c.publishedAs, "ZZZ.ZIP"})) << c.what;
    EXPECT_EQ(contentOf(bbs / "FILES.BBS"),
              list + entry("ZZZ.ZIP", laterSize, "03-05-93", {"Later"}))
        << c.what << ": an entry for the second upload";
    switch (c.outcome) {
      case Outcome::toFailed:
        EXPECT_EQ(namesIn(bbs / "failed"), std::set<std::string>{"PUB.ZIP"}) << c.what;
        EXPECT_EQ(contentOf(bbs / "failed" / "PUB.ZIP"), versions.bytes(c.version)) << c.what;
        EXPECT_TRUE(namesIn(bbs / "incoming").empty()) << c.what;
        break;
      case Outcome::waits:
        EXPECT_EQ(contentOf(bbs / "failed" / "PUB.ZIP"), "an older failed upload") << c.what;
        EXPECT_EQ(namesIn(bbs / "incoming"), std::set<std::string>{c.uploadedAs}) << c.what;
        EXPECT_EQ(contentOf(bbs.upload(c.uploadedAs)), versions.bytes(c.version)) << c.what;
        break;
      case Outcome::completes:
        EXPECT_TRUE(namesIn(bbs / "failed").empty()) << c.what;
        EXPECT_TRUE(namesIn(bbs / "incoming").empty()) << c.what << ": the incoming copy stayed";
        break;
    }
  }
}

// Uploads without a description meet the failed directory's names the same
// way: other bytes wait, the same bytes complete the move.
TEST(Republished, ANameInTheFailedDirectoryIsNeverOverwritten) {
  const Versions versions;
  for (const bool same : {false, true}) {
    const char* what = same ? "same bytes" : "other bytes";
    Bbs bbs;
    const std::string held = same ? versions.bytes("plain.zip") : "an older failed upload";
    put(bbs / "failed" / "PLAIN.ZIP", held);
    versions.upload(bbs, "plain.zip", "plain.zip");
    versions.upload(bbs, "later.zip", "ZZZ.ZIP");
    EXPECT_EQ(runKelpra(bbs).output, "") << what;
    EXPECT_EQ(contentOf(bbs / "failed" / "PLAIN.ZIP"), held) << what;
    EXPECT_EQ(namesIn(bbs / "failed"), std::set<std::string>{"PLAIN.ZIP"}) << what;
    EXPECT_EQ(namesIn(bbs / "files"), std::set<std::string>{"ZZZ.ZIP"}) << what;
    if (same)
      EXPECT_TRUE(namesIn(bbs / "incoming").empty()) << what << ": the incoming copy stayed";
    else
      EXPECT_EQ(contentOf(bbs.upload("plain.zip")), versions.bytes("plain.zip")) << what;
  }
}

}  // namespace
