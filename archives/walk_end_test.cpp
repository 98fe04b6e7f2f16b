// How a count walk ended: at the format's own end, at damaged or missing
// bytes (with the offset where the next header was looked for), or at the
// count's ceiling. The walk's results themselves are the catalogue tests'.

#include "archives/walk_end.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "archives/catalogue.h"
#include "dos/file.h"
#include "names/entry_lookup.h"
#include "testing/host_temp_tree.h"
#include "testing/test_archives.h"

namespace archives {

// For the failure messages of the tests below.
void PrintTo(const WalkEnd& end, std::ostream* out) {
  *out << "kind " << static_cast<int>(end.kind) << " damage " << static_cast<int>(end.damage)
       << " offset " << end.offset;
}

namespace {

using namespace archives::testing;
using Damage = WalkEnd::Damage;

std::string fixture(const std::string& name) {
  std::ifstream in(std::string(KELPRA_SOURCE_DIR "/archives/testdata/") + name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string cut(std::string bytes, std::size_t length) {
  bytes.resize(length);
  return bytes;
}

std::string junkAt(std::string bytes, std::size_t offset, std::string_view junk = "JUNKJUNK") {
  return bytes.replace(offset, junk.size(), junk);
}

WalkEnd complete(uint32_t offset) { return WalkEnd::completeAt(offset); }
WalkEnd damaged(uint32_t offset, Damage damage) { return WalkEnd::damagedAt(offset, damage); }

class WalkEndTest : public ::testing::Test {
 protected:
  struct Counted {
    int16_t count = 0;
    WalkEnd end;
  };

  Counted countOf(const std::string& name, std::string bytes) {
    files_.put(name, std::move(bytes));
    Counted counted;
    WalkStatus status = 1;
    catalogue_.countMembers(name, counted.count, status);
    EXPECT_EQ(status, 0) << name;
    counted.end = catalogue_.lastWalkEnd();
    return counted;
  }

  // The same archive walked member by member, as kelpra-list does.
  WalkEnd walkedEnd(const std::string& name) {
    WalkStatus status = 0;
    catalogue_.openArchive(name, "*.*", status);
    while (status == walkStatus::onMember) catalogue_.nextMember(status);
    const WalkEnd end = catalogue_.walkEnd();
    catalogue_.closeArchive();
    return end;
  }

  MemoryFiles files_;
  Catalogue catalogue_{files_};
};

// Each end is where the format's writers put it: the ZIP central
// directory, the ARC end mark, the LZH 0 byte, the ZOO entry with next 0,
// the ARJ empty header.
TEST_F(WalkEndTest, EveryFixtureWalkEndsAtItsFormatsOwnEnd) {
  struct Case {
    const char* archive;
    WalkEnd end;
  };
  const Case cases[] = {
      {"DIZ.ZIP", complete(2073)},
      {"LOWDIZ.ZIP", complete(552)},
      {"FOLDER.ZIP", complete(1537)},
      {"LONGNAME.ZIP", complete(594)},
      {"STORED.ZIP", complete(728)},
      // Stepped over through the central directory up to that directory.
      {"STREAM.ZIP", complete(948)},
      {"STREAMED3.ZIP", complete(1785)},
      {"PYSTREAM.ZIP", complete(2038)},
      {"JAVA.ZIP", complete(1082)},
      {"ZIP64.ZIP", complete(1792)},
      {"STREAM64.ZIP", complete(1246)},
      // STREAMED3.ZIP without its directory: the walk ends in README.TXT's
      // data, after its 30 + 10 + 28 header bytes.
      {"STREAMCUT.ZIP", damaged(68, Damage::noHeader)},
      {"SAMPLE.ARC", complete(1751)},
      {"STORED.ARC", complete(793)},
      {"SAMPLE.PAK", complete(653)},
      {"LEVEL0.LZH", complete(1309)},
      {"LEVEL1.LZH", complete(1151)},
      {"LEVEL2.LZH", complete(1152)},
      {"LEVEL3.LZH", complete(1115)},
      {"DEEPPATH.LZH", complete(1071)},
      {"SAMPLE.ZOO", complete(1564)},
      {"DELETED.ZOO", complete(1192)},
      {"SAMPLE.ARJ", complete(1511)},
      {"COMPAT.ARJ", complete(703)},
      {"DIRS.ARJ", complete(744)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(countOf(c.archive, fixture(c.archive)).end, c.end) << c.archive;
    EXPECT_EQ(walkedEnd(c.archive), c.end) << c.archive;
  }
}

// Member headers (0-based): SAMPLE.ARC 0, 61, 590, 1461, end 1751;
// SAMPLE.PAK 0, 78; LEVEL0.LZH 0, 69, 677, end 1309; LEVEL2.LZH 0, 56, 800;
// DIZ.ZIP 0, 156 (68 header bytes), 806, directory 2073; SAMPLE.ZOO 42,
// 613, 716, end 1564; SAMPLE.ARJ main 0, files 56, 184, 845, end 1511.
TEST_F(WalkEndTest, DamagedCopiesEndWhereTheNextHeaderWasLookedFor) {
  struct Case {
    const char* archive;
    std::string bytes;
    int16_t count;
    WalkEnd end;
  };
  const std::string arc = fixture("SAMPLE.ARC");
  const std::string lzh0 = fixture("LEVEL0.LZH");
  const std::string zip = fixture("DIZ.ZIP");
  const std::string zoo = fixture("SAMPLE.ZOO");
  const std::string arj = fixture("SAMPLE.ARJ");
  const Case cases[] = {
      // Cut where a header starts.
      {"HEAD.ARC", cut(arc, 590), 2, damaged(590, Damage::pastEndOfFile)},
      {"MARK.ARC", cut(arc, 1751), 4, damaged(1751, Damage::pastEndOfFile)},
      {"HEAD.ZIP", cut(zip, 806), 2, damaged(806, Damage::pastEndOfFile)},
      {"DIR.ZIP", cut(zip, 2073), 3, damaged(2073, Damage::pastEndOfFile)},
      {"HEAD.ZOO", cut(zoo, 716), 2, damaged(716, Damage::pastEndOfFile)},
      {"CHAIN.ZOO", cut(zoo, 1564), 3, damaged(1564, Damage::pastEndOfFile)},
      {"MARK.ARJ", cut(arj, 1511), 3, damaged(1511, Damage::pastEndOfFile)},
      // LHA readers take the end of the file for the archive's end.
      {"HEAD.LZH", cut(lzh0, 677), 2, complete(677)},
      {"MARK.LZH", cut(lzh0, 1309), 3, complete(1309)},
      // Cut inside a member's data: the next header lies beyond the end.
      {"DATA.ARC", cut(arc, 1000), 3, damaged(1461, Damage::pastEndOfFile)},
      {"DATA.LZH", cut(lzh0, 400), 2, damaged(677, Damage::pastEndOfFile)},
      {"DATA.ZIP", cut(zip, 500), 2, damaged(806, Damage::pastEndOfFile)},
      {"DATA.ARJ", cut(arj, 500), 2, damaged(845, Damage::pastEndOfFile)},
      // Junk over a header in the middle.
      {"JUNK.ARC", junkAt(arc, 590), 2, damaged(590, Damage::noHeader)},
      {"JUNK.PAK", junkAt(fixture("SAMPLE.PAK"), 78), 1, damaged(78, Damage::noHeader)},
      {"JUNK.LZH", junkAt(fixture("LEVEL2.LZH"), 56), 1, damaged(56, Damage::noHeader)},
      {"JUNK.ZIP", junkAt(zip, 156), 1, damaged(156, Damage::noHeader)},
      {"JUNK.ZOO", junkAt(zoo, 613), 1, damaged(613, Damage::noHeader)},
      {"JUNK.ARJ", junkAt(arj, 184), 1, damaged(184, Damage::noHeader)},
      // Junk over a size: the walk looks into README.TXT's data.
      {"SIZE.ZIP", junkAt(zip, 156 + 18, le32(100)), 2, damaged(156 + 68 + 100, Damage::noHeader)},
  };
  for (const Case& c : cases) {
    const Counted counted = countOf(c.archive, c.bytes);
    EXPECT_EQ(counted.count, c.count) << c.archive;
    EXPECT_EQ(counted.end, c.end) << c.archive;
  }
}

// Sizes or a ZOO pointer that lead to the same or an earlier position end
// the walk without a read: the end names the header that leads back.
TEST_F(WalkEndTest, AHeaderThatLeadsBackIsNamedByItsOwnOffset) {
  struct Case {
    const char* archive;
    std::string bytes;
    WalkEnd end;
  };
  const Case cases[] = {
      // The second header, at 40, wraps its 32-bit sum round to position 1.
      {"WRAP.ZIP",
       zipMember("FIRST.TXT", "x") + zipMember("LOOP.TXT", "y", "", 0u - 78u) +
           zipCentralDirectory(),
       damaged(40, Damage::leadsBack)},
      {"BACK.ZOO",
       zooArchiveHeader(28) + zooEntry(79, "ONE.TXT") + zooEntry(28, "TWO.TXT") + zooEntry(0, ""),
       damaged(79, Damage::leadsBack)},
      // The first entry is not tested when the archive opens; when it ends
      // the chain, the chain is complete.
      {"LAST.ZOO", zooArchiveHeader(28) + zooEntry(0, "ONLY.TXT"), complete(28)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(countOf(c.archive, c.bytes).end, c.end) << c.archive;
  }
}

// Reads from `failFrom` on fail, as on a bad sector; before it the file
// seems to end there.
class FailingFiles final : public FileOpener {
 public:
  FailingFiles(std::string bytes, int64_t failFrom)
      : bytes_(std::move(bytes)), failFrom_(failFrom) {}

  int open(std::string_view, std::unique_ptr<ByteSource>& source) override {
    source = std::make_unique<Source>(*this);
    return 0;
  }

 private:
  class Source final : public ByteSource {
   public:
    explicit Source(const FailingFiles& files) : files_(files) {}
    int readAt(int64_t offset, char* buffer, std::size_t size, std::size_t& got) override {
      got = 0;
      if (offset >= files_.failFrom_) return dos::codes::readFault;
      got = std::min<std::size_t>(size, static_cast<std::size_t>(files_.failFrom_ - offset));
      std::memcpy(buffer, files_.bytes_.data() + offset, got);
      return 0;
    }
    int size(int64_t& bytes) override {
      bytes = static_cast<int64_t>(files_.bytes_.size());
      return 0;
    }

   private:
    const FailingFiles& files_;
  };

  std::string bytes_;
  int64_t failFrom_;
};

TEST(WalkEndReadTest, AReadThatFailsIsNoDamageAndNoEnd) {
  FailingFiles files(fixture("SAMPLE.ARC"), 590);
  Catalogue catalogue(files);
  int16_t count = 0;
  WalkStatus status = 1;
  catalogue.countMembers("BAD.ARC", count, status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(catalogue.lastWalkEnd(), damaged(590, Damage::readFailed));
}

// The count stops at 32,767 whether or not members follow; one below, the
// walk reaches the directory.
TEST_F(WalkEndTest, TheCountsCeilingIsTold) {
  struct Case {
    int members;
    bool ceiling;
  };
  const Case cases[] = {{32766, false}, {32767, true}, {32768, true}};
  for (const Case& c : cases) {
    std::string bytes;
    uint32_t lastCounted = 0;
    for (int i = 0; i < c.members; ++i) {
      if (i == maximumCount - 1) lastCounted = static_cast<uint32_t>(bytes.size());
      bytes += zipMember("M" + std::to_string(i), "");
    }
    const auto directory = static_cast<uint32_t>(bytes.size());
    const Counted counted = countOf("MANY.ZIP", bytes + zipCentralDirectory());
    EXPECT_EQ(counted.count, std::min<int>(c.members, maximumCount)) << c.members;
    EXPECT_EQ(counted.end, c.ceiling ? WalkEnd::ceilingAt(lastCounted) : complete(directory))
        << c.members;
  }
}

TEST_F(WalkEndTest, OnlyACountWalkSetsTheLastEndAndAFailedOpeningClearsIt) {
  ASSERT_EQ(countOf("CUT.ZIP", fixture("STREAMCUT.ZIP")).end, damaged(68, Damage::noHeader));
  std::vector<std::string> names(1);
  int16_t count = 1;
  WalkStatus status = 1;
  files_.put("DIZ.ZIP", fixture("DIZ.ZIP"));
  catalogue_.listMembers("DIZ.ZIP", names, count, status);
  EXPECT_EQ(walkedEnd("DIZ.ZIP"), complete(2073));
  EXPECT_EQ(catalogue_.lastWalkEnd(), damaged(68, Damage::noHeader));

  files_.put("EMPTY.ZIP", "PK\x05\x06" + std::string(18, '\0'));
  catalogue_.countMembers("EMPTY.ZIP", count, status);
  EXPECT_EQ(status, walkStatus::notOpen);
  EXPECT_EQ(catalogue_.lastWalkEnd(), WalkEnd{});
}

// The program's catalogue on host files: the LZH end of file is told from
// a cut by the file's size.
TEST(ProgramWalkEndTest, TheProgramsCatalogueKeepsTheLastCountWalksEnd) {
  dos::HostTempTree tree;
  const std::filesystem::path saved = std::filesystem::current_path();
  std::filesystem::current_path(tree.host());
  tree.write("HEAD.LZH", cut(fixture("LEVEL0.LZH"), 677));
  tree.write("DATA.LZH", cut(fixture("LEVEL0.LZH"), 400));
  dos::EntryLookup lookup;
  DosFiles files(lookup);
  Catalogue catalogue(files);
  struct Case {
    const char* archive;
    WalkEnd end;
  };
  const Case cases[] = {
      {"HEAD.LZH", complete(677)},
      {"DATA.LZH", damaged(677, Damage::pastEndOfFile)},
      {"MISSING.ZIP", WalkEnd{}},
  };
  for (const Case& c : cases) {
    int16_t count = 0;
    WalkStatus status = 0;
    catalogue.countMembers(c.archive, count, status);
    EXPECT_EQ(catalogue.lastWalkEnd(), c.end) << c.archive;
  }
  std::filesystem::current_path(saved);
}

TEST(WalkEndTextTest, AWalkThatStoppedShortSaysWhereAndWhy) {
  struct Case {
    WalkEnd end;
    const char* text;
  };
  const Case cases[] = {
      {WalkEnd{}, ""},
      {complete(2073), ""},
      {damaged(68, Damage::noHeader),
       "the walk of its member headers stopped at byte 68: damaged data (no member header there)"},
      {damaged(806, Damage::pastEndOfFile),
       "the walk of its member headers stopped at byte 806: the file ends before it (cut short)"},
      {damaged(79, Damage::leadsBack),
       "the walk of its member headers stopped at byte 79: damaged data (a member header that "
       "leads back to itself or before)"},
      {damaged(590, Damage::readFailed),
       "the walk of its member headers stopped at byte 590: the file could not be read there"},
      {WalkEnd::ceilingAt(1200000),
       "the walk of its member headers stopped at the 32,767-member ceiling"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(walkEndText(c.end), c.text) << ::testing::PrintToString(c.end);
}

}  // namespace
}  // namespace archives
