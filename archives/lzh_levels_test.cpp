// LZH header levels 2 and 3: next position and name from their own layout.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archives/byte_source.h"
#include "archives/catalogue.h"
#include "testing/walked_names.h"
#include "testing/test_archives.h"

namespace archives {
namespace {

using namespace archives::testing;

Names walk(const std::string& bytes) {
  MemoryFiles files;
  files.put("T.LZH", bytes);
  Catalogue catalogue(files);
  WalkStatus status = 0;
  return walkedNames(catalogue, "T.LZH", "*.*", 1000, status);
}

TEST(LzhLevelsTest, NamesAndFoldersFromExtendedHeaders) {
  const std::string ff = "\xff";
  // A header whose extended chain runs past the header size: no name.
  std::string overrun = lzhLevel2Member("LOST.TXT", "", "q");
  overrun[24] = '\x7f';  // size of the first extended header
  struct Case {
    const char* what;
    std::string bytes;
    Names names;
  };
  const Case cases[] = {
      {"plain and foldered",
       lzhLevel2Member("A.TXT", "", "1") + lzhLevel2Member("MANUAL.TXT", "DOCS" + ff, "22") +
           lzhEnd(),
       {"A.TXT", "DOCS\\MANUAL."}},
      {"folder without its last separator, and with slashes",
       lzhLevel2Member("B", "X" + ff + "Y", "") + lzhLevel2Member("C", "P/Q/", "") + lzhEnd(),
       {"X\\Y\\B", "P\\Q\\C"}},
      {"a folder entry alone", lzhLevel2Member("", "SRC" + ff, "") + lzhEnd(), {"SRC\\"}},
      {"no name at all is passed over",
       lzhLevel2Member("", "", "") + lzhLevel2Member("SEEN.TXT", "", "") + lzhEnd(),
       {"SEEN.TXT"}},
      {"name beyond the first 128 bytes",
       lzhLevel2Member("DEEP.TXT", std::string(150, 'F') + ff, "data") +
           lzhLevel2Member("AFTER.TXT", "", "") + lzhEnd(),
       {std::string(12, 'F'), "AFTER.TXT"}},
      {"a damaged chain", overrun + lzhLevel2Member("SEEN.TXT", "", "") + lzhEnd(), {"SEEN.TXT"}},
      {"levels mixed",
       lzhMember("ZERO.TXT", "0") + lzhLevel2Member("TWO.TXT", "", "2") + lzhMember("ZERO2", "") +
           lzhEnd(),
       {"ZERO.TXT", "TWO.TXT", "ZERO2"}},
  };
  for (const Case& c : cases) EXPECT_EQ(walk(c.bytes), c.names) << c.what;
}

TEST(LzhLevelsTest, StatedHeaderSizeCutByTheFile) {
  // A level-2 header claiming more bytes than the file holds: the name is
  // still found in what is there, and the walk ends after it.
  std::string member = lzhLevel2Member("ONLY.TXT", std::string(130, 'D') + "\xff", "");
  member.replace(0, 2, le16(0xF001));
  EXPECT_EQ(walk(member), Names{std::string(12, 'D')});
}

}  // namespace
}  // namespace archives
