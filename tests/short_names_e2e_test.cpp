// Whole runs on uploads whatever their names: long names and later case
// twins are published under short aliases that never replace another file,
// a file with other names (hard links) is never taken, and a published file
// is listed once.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>
#include <sstream>

#include "testing/e2e_support.h"

namespace {

using namespace e2e;

const std::string oldList = "OLD.ZIP         100  01-01-90  Was here first.\r\n";

class ShortNames : public ::testing::Test {
 protected:
  void described(const std::string& name, const std::string& text) {
    makeZip(bbs.upload(name), {{"FILE_ID.DIZ", text + "\r\n"}, {"X.TXT", name}});
    setTime(bbs.upload(name), 1996, 4, 12);
    sizes[name] = static_cast<long>(fs::file_size(bbs.upload(name)));
  }
  // The record's lines, without their date and time.
  std::vector<std::string> runKelpra() {
    const CapturedResult result = runCapturingError({binary("kelpra"), "..\\KELPRA.CFG"},
                                                    bbs / "incoming", bbs.environment());
    EXPECT_EQ(result.output, "");
    std::vector<std::string> lines;
    std::istringstream text(result.error);
    for (std::string line; std::getline(text, line);)
      lines.push_back(line.substr(line.find("kelpra: ") + 8));
    return lines;
  }
  std::string bytes(const std::string& name) const { return std::to_string(sizes.at(name)); }

  Bbs bbs;
  std::map<std::string, long> sizes;
};

TEST_F(ShortNames, LongNamesAndTwinsArePublishedUnderTheirAliases) {
  described("door-kit-v2.1.zip", "Door kit");
  described("Trader 3.zip", "Trader");
  described("FOO.ZIP", "Upper");
  described("foo.zip", "Lower");
  // An upload of its own holds the first alias of the long name.
  described("DOOR-K~1.ZIP", "Plain");
  const std::string kit = contentOf(bbs.upload("door-kit-v2.1.zip"));

  EXPECT_EQ(runKelpra(), (std::vector<std::string>{
                             "run with the configuration ..\\KELPRA.CFG",
                             "DOOR-K~1.ZIP, " + bytes("DOOR-K~1.ZIP") +
                                 " bytes: to the upload directory with an entry of 1 line",
                             "door-kit-v2.1.zip as DOOR-K~2.ZIP, " + bytes("door-kit-v2.1.zip") +
                                 " bytes: to the upload directory with an entry of 1 line",
                             "FOO.ZIP, " + bytes("FOO.ZIP") +
                                 " bytes: to the upload directory with an entry of 1 line",
                             "foo.zip as FOO~1.ZIP, " + bytes("foo.zip") +
                                 " bytes: to the upload directory with an entry of 1 line",
                             "Trader 3.zip as TRADER~1.ZIP, " + bytes("Trader 3.zip") +
                                 " bytes: to the upload directory with an entry of 1 line",
                             "5 files moved, 5 files processed"}));
  EXPECT_TRUE(namesIn(bbs / "incoming").empty());
  EXPECT_EQ(namesIn(bbs / "files"),
            (std::set<std::string>{"DOOR-K~1.ZIP", "DOOR-K~2.ZIP", "FOO.ZIP", "FOO~1.ZIP",
                                   "TRADER~1.ZIP"}));
  EXPECT_EQ(contentOf(bbs / "files" / "DOOR-K~2.ZIP"), kit);
  EXPECT_EQ(contentOf(bbs / "FILES.BBS"),
            oldList + entry("DOOR-K~1.ZIP", sizes["DOOR-K~1.ZIP"], "04-12-96", {"Plain"}) +
                entry("DOOR-K~2.ZIP", sizes["door-kit-v2.1.zip"], "04-12-96", {"Door kit"}) +
                entry("FOO.ZIP", sizes["FOO.ZIP"], "04-12-96", {"Upper"}) +
                entry("FOO~1.ZIP", sizes["foo.zip"], "04-12-96", {"Lower"}) +
                entry("TRADER~1.ZIP", sizes["Trader 3.zip"], "04-12-96", {"Trader"}));
}

// Other bytes under an alias, in any letter case, in either destination:
// the alias is passed over and nothing there is touched.
TEST_F(ShortNames, AnAliasSkipsNamesTheDestinationsHold) {
  described("door-kit-v2.1.zip", "Door kit");
  makeZip(bbs.upload("long plain name.zip"), {{"README.TXT", "no description"}});
  setTime(bbs.upload("long plain name.zip"), 1996, 4, 12);
  put(bbs / "files" / "door-k~1.zip", "published long ago");
  put(bbs / "failed" / "DOOR-K~2.ZIP", "failed long ago");
  put(bbs / "failed" / "LONGPL~1.ZIP", "failed long ago");

  runKelpra();
  EXPECT_TRUE(namesIn(bbs / "incoming").empty());
  EXPECT_EQ(namesIn(bbs / "files"), (std::set<std::string>{"DOOR-K~3.ZIP", "door-k~1.zip"}));
  EXPECT_EQ(namesIn(bbs / "failed"),
            (std::set<std::string>{"DOOR-K~2.ZIP", "LONGPL~1.ZIP", "LONGPL~2.ZIP"}));
  EXPECT_EQ(contentOf(bbs / "files" / "door-k~1.zip"), "published long ago");
  EXPECT_EQ(contentOf(bbs / "failed" / "DOOR-K~2.ZIP"), "failed long ago");
  EXPECT_EQ(contentOf(bbs / "FILES.BBS"),
            oldList + entry("DOOR-K~3.ZIP", sizes["door-kit-v2.1.zip"], "04-12-96", {"Door kit"}));
}

// A killed run left the copy under ~1, its entry written (and others after
// it) or not yet: the next run finishes the move under ~1 and writes the
// entry only where the list does not name it.
class HalfDoneMove : public ShortNames {
 protected:
  void check(bool listed) {
    described("door-kit-v2.1.zip", "Door kit");
    fs::copy_file(bbs.upload("door-kit-v2.1.zip"), bbs / "files" / "DOOR-K~1.ZIP");
    const std::string kitEntry =
        entry("DOOR-K~1.ZIP", sizes["door-kit-v2.1.zip"], "04-12-96", {"Door kit"});
    const std::string list = oldList + (listed ? kitEntry : "") +
                             entry("LATER.ZIP", 7, "01-01-97", {"Published after it"});
    put(bbs / "FILES.BBS", list);

    const std::vector<std::string> record = runKelpra();
    ASSERT_EQ(record.size(), 3u);
    EXPECT_EQ(record[1],
              "door-kit-v2.1.zip as DOOR-K~1.ZIP, " + bytes("door-kit-v2.1.zip") +
                  (listed ? " bytes: to the upload directory, published already (it held the "
                            "same bytes, and the file list names it): deleted here, no second "
                            "entry"
                          : " bytes: to the upload directory (it held the same bytes already: "
                            "the move was completed) with an entry of 1 line"));
    EXPECT_TRUE(namesIn(bbs / "incoming").empty());
    EXPECT_EQ(namesIn(bbs / "files"), std::set<std::string>{"DOOR-K~1.ZIP"});
    EXPECT_EQ(contentOf(bbs / "FILES.BBS"), list + (listed ? "" : kitEntry));
  }
};

TEST_F(HalfDoneMove, WithItsEntryWrittenIsCompletedWithNoSecondEntry) { check(true); }
TEST_F(HalfDoneMove, BeforeItsEntryIsCompletedWithTheEntry) { check(false); }

// A re-upload of a published file whose entry others followed: the copy in
// the incoming directory goes, and the list keeps its one entry. Other bytes
// under that name still go to the failed directory.
TEST_F(ShortNames, APublishedFileIsListedOnce) {
  described("PUB.ZIP", "Published");
  described("LATER.ZIP", "Later");
  const std::string published = contentOf(bbs.upload("PUB.ZIP"));
  runKelpra();
  const std::string list = contentOf(bbs / "FILES.BBS");
  ASSERT_EQ(list, oldList + entry("LATER.ZIP", sizes["LATER.ZIP"], "04-12-96", {"Later"}) +
                      entry("PUB.ZIP", sizes["PUB.ZIP"], "04-12-96", {"Published"}));
  described("ZZZ.ZIP", "Last");
  runKelpra();
  const std::string longer = contentOf(bbs / "FILES.BBS");

  put(bbs.upload("PUB.ZIP"), published);
  setTime(bbs.upload("PUB.ZIP"), 1996, 4, 12);
  described("LATER.ZIP", "Other bytes");
  const std::vector<std::string> record = runKelpra();
  EXPECT_EQ(contentOf(bbs / "FILES.BBS"), longer) << "no second entry";
  EXPECT_TRUE(namesIn(bbs / "incoming").empty());
  EXPECT_EQ(contentOf(bbs / "files" / "PUB.ZIP"), published);
  EXPECT_EQ(namesIn(bbs / "failed"), std::set<std::string>{"LATER.ZIP"});
  ASSERT_EQ(record.size(), 4u);
  EXPECT_NE(record[2].find("PUB.ZIP, " + std::to_string(published.size()) +
                           " bytes: to the upload directory, published already"),
            std::string::npos)
      << record[2];
}

// A hard link to a file elsewhere is no upload: it is named, and neither it
// nor the other file is read, stamped or moved, long-named or not.
TEST_F(ShortNames, AFileWithOtherNamesIsNeverTaken) {
  bbs.configure("1", "T");
  described("HARD.ZIP", "Hard linked");
  described("a hard link.zip", "Hard linked too");
  fs::create_directories(bbs / "other");
  fs::create_hard_link(bbs.upload("HARD.ZIP"), bbs / "other" / "file");
  fs::create_hard_link(bbs.upload("a hard link.zip"), bbs / "other" / "second");
  fs::create_hard_link(bbs.upload("a hard link.zip"), bbs / "other" / "third");
  described("GOOD.ZIP", "Good");
  struct stat before;
  ASSERT_EQ(stat((bbs / "other" / "file").c_str(), &before), 0);

  EXPECT_EQ(runKelpra(), (std::vector<std::string>{
                             "run with the configuration ..\\KELPRA.CFG",
                             "a hard link.zip: passed over, has 2 other names; it is never taken",
                             "HARD.ZIP: passed over, has 1 other name; it is never taken",
                             "GOOD.ZIP, " + bytes("GOOD.ZIP") +
                                 " bytes: to the upload directory with an entry of 1 line",
                             "1 file moved, 1 file processed"}));
  struct stat after;
  ASSERT_EQ(stat((bbs / "other" / "file").c_str(), &after), 0);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(namesIn(bbs / "incoming"), (std::set<std::string>{"HARD.ZIP", "a hard link.zip"}));
  EXPECT_EQ(namesIn(bbs / "files"), std::set<std::string>{"GOOD.ZIP"});
  EXPECT_TRUE(namesIn(bbs / "failed").empty());
}

// A link made while the run works is seen before the upload is touched.
TEST_F(ShortNames, AFileGivenAnotherNameDuringTheRunIsNotTaken) {
  bbs.configure("1", "T");
  described("A.ZIP", "First");
  described("B.ZIP", "Second");
  fs::create_directories(bbs / "other");
  fs::create_directories(bbs / "linker");
  // PKUNZIP, run for A.ZIP, gives B.ZIP a second name first.
  put(bbs / "linker" / "pkunzip", "#!/bin/sh\nln -f '" + bbs.upload("B.ZIP").string() + "' '" +
                                      (bbs / "other" / "B").string() + "'\nexec '" +
                                      binary("pkunzip") + "' \"$@\"\n");
  fs::permissions(bbs / "linker" / "pkunzip", fs::perms::owner_all);
  struct stat before;
  ASSERT_EQ(stat(bbs.upload("B.ZIP").c_str(), &before), 0);
  std::map<std::string, std::string> environment = bbs.environment();
  environment["PATH"] = (bbs / "linker").string() + ":" + environment["PATH"];

  const CapturedResult result =
      runCapturingError({binary("kelpra"), "..\\KELPRA.CFG"}, bbs / "incoming", environment);
  EXPECT_NE(result.error.find("kelpra: B.ZIP, " + bytes("B.ZIP") +
                              " bytes: passed over, it has other names; it is never taken"),
            std::string::npos)
      << result.error;
  struct stat after;
  ASSERT_EQ(stat((bbs / "other" / "B").c_str(), &after), 0);
  EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
  EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
  EXPECT_EQ(namesIn(bbs / "incoming"), std::set<std::string>{"B.ZIP"});
  EXPECT_EQ(namesIn(bbs / "files"), std::set<std::string>{"A.ZIP"});
}

}  // namespace
