/*
 * Runs the file list search on lists written to a temporary directory and checks its yes or no.
 * One table drives the cases: each list replaces the one before it in the same file and the same
 * name is sought in each, so the list's bytes alone decide the answer. A list that does not exist
 * is tried last.
 */
#include "upload/file_list_names.h"

#include <gtest/gtest.h>

#include <string>

#include "names/entry_lookup.h"
#include "testing/host_temp_tree.h"

namespace upload {
namespace {

TEST(FileListNamesArchive, ALineBeginningWithTheNameThenNoMoreOfAName) {
  dos::EntryLookup lookup;
  // The search reads 65536 bytes at a time, so this line's CR LF at offset 70000 comes in the
  // second read, which must still know that the line began otherwise.
  const std::string big(70000, 'x');  // the name after a chunk's end
  const struct {
    const char* what;
    std::string list;
    bool named;
  } cases[] = {
      {"an entry", "OLD.ZIP  1  Old\r\nPUB.ZIP  3425  Pub\r\nNEW.ZIP  2  New\r\n", true},
      {"the last line, without its end", "OLD.ZIP 1\r\nPUB.ZIP", true},
      {"the name alone on its line", "OLD.ZIP 1\r\nPUB.ZIP\r\n", true},
      {"lines ended by LF alone", "OLD.ZIP 1\nPUB.ZIP 2\n", true},
      {"the name beyond the first chunk", big + "\r\nPUB.ZIP 2\r\n", true},
      {"a size of 8 digits right after it", "PUB.ZIP%2345678  01-01-90  Pub\r\n", true},
      {"a longer name", "PUB.ZIPX 1\r\nPUB.ZI 2\r\n", false},
      {"other letter case", "pub.zip 1\r\n", false},
      {"the name inside a line", "OLD.ZIP  1  see PUB.ZIP\r\n   PUB.ZIP 2\r\n", false},
      {"after the end of the data", "OLD.ZIP 1\r\n\x1aPUB.ZIP 2\r\n", false},
      {"an empty list", "", false},
  };
  const dos::HostTempTree tree;
  for (const auto& c : cases) {
    tree.write("FILES.BBS", c.list);
    Settings settings;
    settings.fileListPath = tree.dos("FILES.BBS");
    EXPECT_EQ(fileListNamesArchive(lookup, settings, "PUB.ZIP"), c.named) << c.what;
  }
  Settings missing;
  missing.fileListPath = tree.dos("NONE.BBS");
  EXPECT_FALSE(fileListNamesArchive(lookup, missing, "PUB.ZIP"));
}

}  // namespace
}  // namespace upload
