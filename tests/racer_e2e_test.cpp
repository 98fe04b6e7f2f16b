// Whole runs raced by a hostile uploader who keeps putting a FILE_ID.DIZ of
// their own into the incoming directory: no upload is described by it, and
// no archive gets it.

#include <gtest/gtest.h>

#include <cstdio>
#include <set>

#include "testing/e2e_support.h"
#include "testing/racers.h"

namespace {

using namespace e2e;

const std::string racerText = "THE RACER'S OWN WORDS\r\n";

// A member's bytes as Info-ZIP reads them (all members, in order, without one).
std::string membersOf(const fs::path& archive, const std::string& member = "") {
  std::vector<std::string> argv = {"/usr/bin/unzip", "-p", archive.string()};
  if (!member.empty()) argv.push_back(member);
  return run(argv, archive.parent_path().parent_path()).output;
}

class Racers : public ::testing::TestWithParam<RacerPace> {};

TEST_P(Racers, EveryEntryIsItsOwnArchivesDescription) {
  Bbs bbs;
  constexpr int uploads = 200;
  std::vector<std::string> names;
  std::map<std::string, std::string> descriptions;  // name -> its FILE_ID.DIZ member
  std::string expected = "OLD.ZIP         100  01-01-90  Was here first.\r\n";
  for (int i = 0; i < uploads; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "U%04d.ZIP", i);
    const std::string own = "Upload " + std::to_string(i) + ", described by itself\r\n";
    makeZip(bbs.upload(name), {{"FILE_ID.DIZ", own}, {"README.TXT", "read me\r\n"}});
    setTime(bbs.upload(name), 1993, 3, 5);
    names.push_back(name);
    descriptions[name] = membersOf(bbs.upload(name), "FILE_ID.DIZ");
    ASSERT_EQ(descriptions[name], own);
    expected += entry(name, static_cast<long>(fs::file_size(bbs.upload(name))), "03-05-93",
                      {own.substr(0, own.size() - 2)});
  }

  Result result;
  long renames = 0;
  {
    DescriptionRacer racer(bbs / "incoming", racerText, GetParam());
    ASSERT_TRUE(racer.waitUntilRacing());
    result = run({binary("kelpra"), "..\\KELPRA.CFG"}, bbs / "incoming", bbs.environment());
    renames = racer.renames();
  }
  EXPECT_GT(renames, 0) << "the racer never raced the run";
  EXPECT_EQ(result.output, "");
  EXPECT_EQ(contentOf(bbs / "FILES.BBS"), expected);
  EXPECT_EQ(namesIn(bbs / "files"), std::set<std::string>(names.begin(), names.end()));
  std::string damaged;  // archives whose members are not what they were
  for (const std::string& name : names) {
    const fs::path moved = bbs / "files" / name;
    if (membersOf(moved, "FILE_ID.DIZ") != descriptions[name] ||
        membersOf(moved).find("RACER") != std::string::npos)
      damaged += " " + name;
  }
  EXPECT_EQ(damaged, "");
}

INSTANTIATE_TEST_SUITE_P(Paces, Racers, ::testing::Values(RacerPace::always, RacerPace::onChange),
                         [](const ::testing::TestParamInfo<RacerPace>& info) {
                           return info.param == RacerPace::always ? "RenamingWithoutPause"
                                                                  : "RenamingOnEachChange";
                         });

}  // namespace
