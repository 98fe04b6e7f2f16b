/*
 * Drives the catalogue over whole archives, some copied from stored fixtures and some built in
 * memory, and compares member names, counts and statuses. Each test puts its archives into a
 * temporary current directory and reads them through one Catalogue in up to two ways: walk steps
 * from member to member with a wildcard, while countAndList counts first and then fills a list of
 * that size. Later tests build headers that are short, lack a NUL or lead back to an earlier one,
 * pass the 16-bit count limit, and change an archive between count and list.
 */
#include "archives/catalogue.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dos/text.h"
#include "names/entry_lookup.h"
#include "testing/host_temp_tree.h"
#include "testing/test_archives.h"
#include "testing/walked_names.h"

namespace archives {
namespace {

using namespace archives::testing;

// A scratch current directory: archives are addressed by bare DOS names.
class WalkTest : public ::testing::Test {
 protected:
  dos::EntryLookup lookup;
  void SetUp() override {
    saved_ = std::filesystem::current_path();
    std::filesystem::current_path(tree_.host());
  }
  void TearDown() override { std::filesystem::current_path(saved_); }

  void put(std::string_view name, std::string_view bytes) { tree_.write(name, bytes); }
  void copyFixture(const std::string& name) {
    std::filesystem::copy_file(std::string(KELPRA_SOURCE_DIR "/archives/testdata/") + name,
                               tree_.host(name));
  }

  // Passed to walkedNames as its bound, so it has to stay above the 33000 members that
  // CountStopsAt32767WhileTheWalkGoesOn expects back.
  static constexpr std::size_t walkLimit = 50000;

  Names walk(std::string_view name, std::string_view wildcard, WalkStatus& status) {
    return walkedNames(catalogue_, name, wildcard, walkLimit, status);
  }
  Names walk(std::string_view name, std::string_view wildcard = "*.*") {
    WalkStatus status = 0;
    Names names = walk(name, wildcard, status);
    EXPECT_EQ(status, 0) << name;
    return names;
  }

  // countMembers then listMembers, as the batch loop calls them; the names
  // come back without their padding.
  Names countAndList(std::string_view name) {
    int16_t count = 0;
    // Starts at 1 to show that countMembers sets the status itself and does not, like nextMember,
    // stand still on a nonzero one.
    WalkStatus status = 1;
    catalogue_.countMembers(name, count, status);
    EXPECT_EQ(status, 0) << name;
    Names names(static_cast<std::size_t>(count));
    catalogue_.listMembers(name, names, count, status);
    EXPECT_EQ(status, 0) << name;
    for (std::string& n : names) {
      EXPECT_EQ(n.size(), 12u);
      // For a name of blanks only, find_last_not_of gives npos, and npos + 1 is 0, so the whole
      // string goes.
      n.erase(n.find_last_not_of(' ') + 1);
    }
    EXPECT_FALSE(catalogue_.isOpen());
    return names;
  }

  // The order matters: files_ refers to lookup and catalogue_ to files_, so each is declared after
  // what it uses. Destruction runs backwards, so catalogue_, with any archive still open, goes
  // before tree_.
  dos::HostTempTree tree_;
  DosFiles files_{lookup};
  Catalogue catalogue_{files_};

 private:
  std::filesystem::path saved_;
};

// Where the real tools' listing differs, the walk's own rules decide.
TEST_F(WalkTest, EveryFixtureYieldsTheNamesOfTheWalksRules) {
  struct Case {
    const char* archive;
    Names names;
  };
  const Case cases[] = {
      {"DIZ.ZIP", {"FILE_ID.DIZ", "README.TXT", "SETUP.EXE"}},
      {"LOWDIZ.ZIP", {"file_id.diz", "readme.txt"}},
      // The folder entry has a name like any member; long names keep 12 bytes.
      {"FOLDER.ZIP", {"GAMEDOCS/", "GAMEDOCS/FIL", "GAMEDOCS/MAN", "PLAY.EXE"}},
      {"LONGNAME.ZIP", {"Installation", "FILE_ID.DIZ"}},
      // Sizes in a data descriptor or Zip64 fields: taken from the central
      // directory. Without the directory the walk ends in the first data.
      {"STREAM.ZIP", {"FILE_ID.DIZ", "README.TXT", "ORDER.FRM"}},
      {"STREAMED3.ZIP", {"README.TXT", "SETUP.EXE", "FILE_ID.DIZ"}},
      {"STREAMCUT.ZIP", {"README.TXT"}},
      {"PYSTREAM.ZIP", {"README.TXT", "ORDER.FRM", "FILE_ID.DIZ", "SETUP.EXE"}},
      {"JAVA.ZIP", {"README.TXT", "ORDER.FRM", "FILE_ID.DIZ"}},
      {"ZIP64.ZIP", {"FILE_ID.DIZ", "README.TXT", "SETUP.EXE"}},
      // Zip64 descriptors, and a directory offset left saturated.
      {"STREAM64.ZIP", {"README.TXT", "FILE_ID.DIZ", "ORDER.FRM"}},
      {"STORED.ZIP", {"NOTES.TXT", "FILE_ID.DIZ"}},
      {"SAMPLE.ARC", {"FILE_ID.DIZ", "LOGO.BIN", "README.TXT", "RUNS.DAT"}},
      {"STORED.ARC", {"FILE_ID.DIZ", "INFO.TXT"}},
      {"SAMPLE.PAK", {"FILE_ID.DIZ", "PAKINFO.TXT"}},
      {"LEVEL0.LZH", {"FILE_ID.DIZ", "README.TXT", "DATA.BIN"}},
      // The folder sits in an extended header, outside the name field.
      {"LEVEL1.LZH", {"FILE_ID.DIZ", "README.TXT", "MANUAL.TXT"}},
      // Levels 2 and 3: folder and name from the extended headers.
      {"LEVEL2.LZH", {"FILE_ID.DIZ", "README.TXT", "DOCS\\MANUAL."}},
      {"LEVEL3.LZH", {"FILE_ID.DIZ", "DOCS\\MANUAL.", "README.TXT"}},
      {"DEEPPATH.LZH", {"README.TXT", "ASSETS\\GRAPH", "FILE_ID.DIZ"}},
      {"SAMPLE.ZOO", {"DATA.BIN", "FILE_ID.DIZ", "README.TXT"}},
      {"DELETED.ZOO", {"FILE_ID.DIZ", "README.TXT"}},
      // Name after a 46-byte fixed part, and after a 30-byte one.
      {"SAMPLE.ARJ", {"FILE_ID.DIZ", "README.TXT", "DATA.BIN"}},
      {"COMPAT.ARJ", {"FILE_ID.DIZ", "README.TXT"}},
      // Directory headers are no members.
      {"DIRS.ARJ", {"SRC/MAIN.C", "FILE_ID.DIZ"}},
  };
  for (const Case& c : cases) {
    copyFixture(c.archive);
    EXPECT_EQ(walk(c.archive), c.names) << c.archive;
    // The same catalogue_ serves both ways and all the archives in turn, so state left over from
    // one walk would show in the next.
    EXPECT_EQ(countAndList(c.archive), c.names) << c.archive;
  }
}

TEST_F(WalkTest, WildcardFiltersMembersAndTheFileStandsOnTheCurrentHeader) {
  copyFixture("SAMPLE.ARC");
  copyFixture("DELETED.ZOO");
  EXPECT_EQ(walk("SAMPLE.ARC", "*.TXT"), Names{"README.TXT"});
  EXPECT_EQ(walk("SAMPLE.ARC", "R*.*"), (Names{"README.TXT", "RUNS.DAT"}));
  WalkStatus status = 0;
  EXPECT_TRUE(walk("SAMPLE.ARC", "*.XYZ", status).empty());
  EXPECT_EQ(status, walkStatus::noMember);

  catalogue_.openArchive("DELETED.ZOO", "README.*", status);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(catalogue_.position(), 591u);  // the third entry, at offset 590
  catalogue_.nextMember(status);
  EXPECT_EQ(status, walkStatus::noMember);
  EXPECT_EQ(catalogue_.memberName().name, "README.TXT");  // the last member stays
  catalogue_.nextMember(status);                          // the walk is over: nothing changes
  EXPECT_EQ(status, walkStatus::noMember);
  catalogue_.closeArchive();
  status = 0;
  catalogue_.nextMember(status);
  EXPECT_EQ(status, walkStatus::notOpen);
}

TEST_F(WalkTest, OpeningStatuses) {
  put("EMPTY.ARC", "");
  // An end-of-central-directory record of 4 + 18 = 22 bytes with nothing before it: a ZIP without
  // members.
  put("NOMEMBER.ZIP", "PK\x05\x06" + std::string(18, '\0'));
  put("ENDONLY.ARC", arcEnd());
  put("TEXT.ARJ", "plain text, not an archive");
  struct Case {
    const char* name;
    WalkStatus status;
    bool opened;
  };
  // The last column separates two kinds of noMember: a name without a known type opens nothing,
  // while a file of a known type stays open though no member was found. FILE.TXT is not on disk
  // either, yet gives noMember and not 2, so a name without a type is not reported as a missing
  // file.
  const Case cases[] = {
      {"FILE.TXT", walkStatus::noMember, false},
      {"FILE.Z", walkStatus::noMember, false},
      {"ARCHIVE", walkStatus::noMember, false},  // no completion exists: "IVE"
      {"MISSING.ZIP", 2, false},
      {"EMPTY.ARC", walkStatus::noMember, true},
      {"NOMEMBER.ZIP", walkStatus::noMember, true},
      {"ENDONLY.ARC", walkStatus::noMember, true},
      {"TEXT.ARJ", walkStatus::noMember, true},
  };
  for (const Case& c : cases) {
    WalkStatus status = 0;
    catalogue_.openArchive(c.name, "*.*", status);
    EXPECT_EQ(status, c.status) << c.name;
    EXPECT_EQ(catalogue_.isOpen(), c.opened) << c.name;
    catalogue_.closeArchive();
  }
  int16_t count = 5;
  WalkStatus status = 0;
  // openArchive gave noMember for this file; countMembers turns the failed opening into notOpen
  // and resets the count, here from 5 to 0.
  catalogue_.countMembers("EMPTY.ARC", count, status);
  EXPECT_EQ(status, walkStatus::notOpen);
  EXPECT_EQ(count, 0);
}

TEST_F(WalkTest, NameIsUpperCasedAndCompletedZipFirstThenLzh) {
  put("name.zip", zipMember("IN.ZIP", "x") + zipCentralDirectory());
  WalkStatus status = 1;
  catalogue_.openArchive("name.zip", "*.*", status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(catalogue_.type(), ArchiveType::zip);
  catalogue_.closeArchive();

  put("ARCHIVE.ARC", arcMember("IN.ARC", "x") + arcEnd());
  put("ARCHIVE.LZH", lzhMember("IN.LZH", "x") + lzhEnd());
  // ARC and LZH both exist now, and the member name tells which one was opened; once ARCHIVE.ZIP
  // is added, it goes before the LZH.
  EXPECT_EQ(walk("ARCHIVE"), Names{"IN.LZH"});
  EXPECT_EQ(catalogue_.type(), ArchiveType::lzh);
  put("ARCHIVE.ZIP", zipMember("IN.ZIP", "x") + zipCentralDirectory());
  EXPECT_EQ(walk("archive"), Names{"IN.ZIP"});

  // The last three characters decide, dot or not.
  put("PLAINZIP", zipMember("NODOT", "x") + zipCentralDirectory());
  EXPECT_EQ(walk("PLAINZIP"), Names{"NODOT"});
}

TEST_F(WalkTest, HeadersRealArchiversCannotWrite) {
  struct Case {
    const char* archive;
    std::string bytes;
    Names names;
  };
  // 80 letters fill the whole width in which the ARJ memberName first looks for a NUL; the NULs
  // come just after it, so the member counts as nameless and is passed over.
  const std::string arjNoNul = arjHeader(0, std::string(80, 'N') + std::string(2, '\0'), "d");
  // METHOD1.ARC needs a step of 25 header bytes, then one of 29. The 13 letters in NONUL.ARC leave
  // no room for a NUL, so 12 are kept. The explicit 7 in EMPTYNM.ARC keeps the text after the
  // leading NUL. In HUGEFIX.ARJ a fixed part of 200 puts the name at 4 + 200 = 204, past the 128
  // header bytes; in LATENUL.ARJ 60 puts it at 64, and 70 letters run on to offset 134 before the
  // first NUL.
  const Case cases[] = {
      {"METHOD1.ARC",
       arcMember("OLD.TXT", "12345", 1) + arcMember("NEW.TXT", "abc") + arcEnd(),
       {"OLD.TXT", "NEW.TXT"}},
      {"NONUL.ARC", arcMember("ABCDEFGHIJKLM", "x") + arcEnd(), {"ABCDEFGHIJKL"}},
      {"EMPTYNM.ARC",
       arcMember(std::string("\0HIDDEN", 7), "x") + arcMember("SEEN.TXT", "y") + arcEnd(),
       {"SEEN.TXT"}},
      {"EMPTYNM.LZH", lzhMember("", "x") + lzhMember("SEEN.TXT", "y") + lzhEnd(), {"SEEN.TXT"}},
      {"EMPTYNM.ZIP",
       zipMember("", "x") + zipMember("SEEN.TXT", "y") + zipCentralDirectory(),
       {"SEEN.TXT"}},
      {"LONG.ZIP",
       zipMember(std::string(300, 'L') + ".TXT", "x") + zipCentralDirectory(),
       {std::string(12, 'L')}},
      // Text-mode members are members; a folder entry is not.
      {"TYPES.ARJ",
       arjMain() + arjFile("FILE_ID.DIZ", "text\r\n", 1) + arjFile("DOCS", "", 3) +
           arjFile("SEEN.TXT", "y") + arjEnd(),
       {"FILE_ID.DIZ", "SEEN.TXT"}},
      {"NONUL.ARJ", arjMain() + arjNoNul + arjFile("SEEN.TXT", "y") + arjEnd(), {"SEEN.TXT"}},
      // After a longer fixed part the name must end inside the 128 bytes.
      {"HUGEFIX.ARJ",
       arjMain() + arjHeader(0, "", "", 200) + arjFile("SEEN.TXT", "y") + arjEnd(),
       {"SEEN.TXT"}},
      {"LATENUL.ARJ",
       arjMain() + arjHeader(0, std::string(70, 'N') + std::string(2, '\0'), "", 60) +
           arjFile("SEEN.TXT", "y") + arjEnd(),
       {"SEEN.TXT"}},
  };
  for (const Case& c : cases) {
    put(c.archive, c.bytes);
    EXPECT_EQ(walk(c.archive), c.names) << c.archive;
  }
}

TEST_F(WalkTest, ZooFirstEntryBeyondTheEndAndZooShorterThanOneHeader) {
  put("BEYOND.ZOO", zooArchiveHeader(5000) + std::string(100, '\0'));
  // As a 1-based position this offset is 2^32, which is 0 in 32 bits: before the first byte, where
  // 5000 lies past the end.
  put("WRAP.ZOO", zooArchiveHeader(0xFFFFFFFF) + std::string(100, '\0'));
  for (const char* name : {"BEYOND.ZOO", "WRAP.ZOO"}) {
    WalkStatus status = 0;
    catalogue_.openArchive(name, "*.*", status);
    // A first entry that cannot be reached counts as a failed opening, unlike EMPTY.ARC, which
    // gives noMember.
    EXPECT_EQ(status, walkStatus::notOpen) << name;
    catalogue_.closeArchive();
  }
  // 28 + 51 + 51 bytes: both reads are short and still count.
  const std::string tiny = zooArchiveHeader(28) + zooEntry(79, "TINY.TXT") + zooEntry(0, "");
  // Cut from 130 to 120 bytes, the file has 92 bytes left from the entry at offset 28 and 41 from
  // the closing one at 79, both fewer than the 128 a header read asks for.
  put("TINY.ZOO", tiny.substr(0, 120));
  EXPECT_EQ(walk("TINY.ZOO"), Names{"TINY.TXT"});
}

// A header whose next position is not beyond its own ends the walk: each of
// these would otherwise lead back to an earlier header and repeat for ever.
TEST_F(WalkTest, NextPositionNotBeyondTheCurrentOneEndsTheWalk) {
  // The second header (at 41, 38 bytes) wraps the sum round to position 1.
  const std::string zipWrap = zipMember("FIRST.TXT", "x") +
                              zipMember("LOOP.TXT", "y", "", 0u - 78u) + zipCentralDirectory();
  // The entry at offset 28 names 28 as the next one: equal already counts as not beyond. In
  // zooBack the entry at 79 leads back to the one at 28.
  const std::string zooSelf = zooArchiveHeader(28) + zooEntry(28, "SELF.TXT");
  const std::string zooBack =
      zooArchiveHeader(28) + zooEntry(79, "ONE.TXT") + zooEntry(28, "TWO.TXT") + zooEntry(0, "");
  // The second header lies at 31; 31 + 29 + size wraps round to 1.
  const std::string arcWrap =
      arcMember("FIRST.TXT", "x") + arcMember("LOOP.TXT", "y", 2, 0u - 59u) + arcEnd();
  struct Case {
    const char* archive;
    std::string bytes;
    Names names;
  };
  const Case cases[] = {
      {"WRAP.ZIP", zipWrap, {"FIRST.TXT", "LOOP.TXT"}},
      {"SELF.ZOO", zooSelf, {"SELF.TXT"}},
      {"BACK.ZOO", zooBack, {"ONE.TXT", "TWO.TXT"}},
      {"WRAP.ARC", arcWrap, {"FIRST.TXT", "LOOP.TXT"}},
  };
  for (const Case& c : cases) {
    put(c.archive, c.bytes);
    // The member with the bad link is itself reported; only the step away from it ends the walk,
    // so each name comes once.
    EXPECT_EQ(walk(c.archive), c.names) << c.archive;
    int16_t count = 0;
    WalkStatus status = 1;
    catalogue_.countMembers(c.archive, count, status);
    EXPECT_EQ(count, static_cast<int16_t>(c.names.size())) << c.archive;
  }
}

TEST_F(WalkTest, CountStopsAt32767WhileTheWalkGoesOn) {
  std::string bytes;
  // More than the count's limit of 32767 and fewer than walkLimit, with empty data so that each
  // member is just a header.
  const int members = 33000;
  for (int i = 0; i < members; ++i) bytes += arcMember("M" + std::to_string(i), "");
  put("MANY.ARC", bytes + arcEnd());

  int16_t count = 0;
  WalkStatus status = 1;
  catalogue_.countMembers("MANY.ARC", count, status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(count, maximumCount);
  std::vector<std::string> names(static_cast<std::size_t>(count));
  catalogue_.listMembers("MANY.ARC", names, count, status);
  EXPECT_EQ(status, 0);
  // Names run from M0, so the last of the 32767 slots holds M32766; the 233 members after it are
  // left out.
  EXPECT_EQ(names.back(), dos::padRight("M32766", 12));
  EXPECT_EQ(walk("MANY.ARC").size(), static_cast<std::size_t>(members));
}

TEST_F(WalkTest, ListingStoresExactlyCountNamesWhenTheArchiveChanged) {
  put("CHANGE.ARC", arcMember("A", "1") + arcMember("B", "2") + arcMember("C", "3") + arcEnd());
  int16_t count = 0;
  WalkStatus status = 1;
  catalogue_.countMembers("CHANGE.ARC", count, status);
  ASSERT_EQ(count, 3);

  put("CHANGE.ARC", arcMember("A", "1") + arcMember("B", "2") + arcMember("C", "3") +
                        arcMember("D", "4") + arcEnd());
  Names names(3);
  catalogue_.listMembers("CHANGE.ARC", names, count, status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(names, (Names{"A           ", "B           ", "C           "}));

  // Now the archive has two members fewer than the count: the slots beyond its end repeat the last
  // member, so B and C from the listing before are overwritten, while the count stays 3 and the
  // status 0.
  put("CHANGE.ARC", arcMember("A", "1") + arcEnd());
  catalogue_.listMembers("CHANGE.ARC", names, count, status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(names, (Names{"A           ", "A           ", "A           "}));
}

}  // namespace
}  // namespace archives
