/*
 * Holds the case-variant probing to the answer of a plain directory listing. Each row of a table
 * is built in its own temporary tree, then asked through the probing in both modes and through the
 * lookup's twins, and all must agree with the sorted listing. Further tests cover when probing is
 * preferred, and that a large directory gaining files is answered without another read.
 */
#include "names/case_variants.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dos/text.h"
#include "names/entry_lookup.h"
#include "testing/host_temp_tree.h"

namespace dos {
namespace {

// What a listing of the whole directory gives: every entry equal to `name`
// ignoring ASCII case, in byte order.
std::vector<std::string> listed(const std::string& directory, std::string_view name) {
  std::vector<std::string> found;
  DIR* listing = ::opendir(directory.c_str());
  while (const dirent* entry = ::readdir(listing))
    if (equalsIgnoringCase(entry->d_name, name)) found.emplace_back(entry->d_name);
  ::closedir(listing);
  // readdir() promises no order, while the variants come in byte order, so without the sort equal
  // sets of names could compare unequal.
  std::sort(found.begin(), found.end());
  return found;
}

// The first case twin in byte order, as the lookup finds it without trying
// the name as it stands.
std::optional<std::string> entryIgnoringCase(EntryLookup& lookup, const std::string& directory,
                                             std::string_view name) {
  const std::vector<std::string> twins = lookup.twins(directory, name);
  return twins.empty() ? std::nullopt : std::optional(twins.front());
}

struct Case {
  const char* what;
  std::vector<const char*> files;
  std::vector<const char*> others;  // directories, FIFOs, dangling symlinks
  const char* name;
};

// The position in `others` picks the type, so reordering a row changes what it tests: index 0
// makes a directory, 1 a FIFO, 2 a symlink.
void makeOther(const HostTempTree& tree, const std::string& name, std::size_t kind) {
  if (kind % 3 == 0) tree.directory(name);
  if (kind % 3 == 1) ::mkfifo(tree.host(name).c_str(), 0644);
  if (kind % 3 == 2) ::symlink(tree.host("nowhere").c_str(), tree.host(name).c_str());
}

// The exact name gets no precedence in these answers: asked for Foo.Zip, the first entry expected
// is FOO.ZIP, as O sorts before o.
const Case cases[] = {
    {"one entry in another case", {"file_id.diz"}, {}, "FILE_ID.DIZ"},
    {"exact name among twins", {"Foo.Zip", "FOO.ZIP", "foo.zip"}, {}, "Foo.Zip"},
    {"twins: the first in byte order", {"fOO.zip", "Foo.zip", "foO.ZIP"}, {}, "FOO.ZIP"},
    {"non-regular first twin", {"foo.zip"}, {"FOO.ZIP", "Foo.zip"}, "foo.ZIP"},
    {"of every type", {}, {"DIR.DIZ", "pipe.diz", "Dangle.diz"}, "PIPE.DIZ"},
    {"bytes beyond ASCII do not fold", {"\xe9t\xe9.zip", "\xc9T\xc9.ZIP"}, {}, "\xe9T\xe9.ZIP"},
    {"no letters", {"1234.567"}, {}, "1234.567"},
    {"no match", {"FILE_ID.DI", "FILE_ID.DIZZ", "ILE_ID.DIZ"}, {"FILE-ID.DIZ"}, "FILE_ID.DIZ"},
};

TEST(CaseVariants, SameAnswerAsAListing) {
  EntryLookup lookup;
  for (const Case& c : cases) {
    HostTempTree tree;
    for (const char* file : c.files) tree.write(file, "x");
    for (std::size_t i = 0; i < c.others.size(); ++i) makeOther(tree, c.others[i], i);
    const std::vector<std::string> expected = listed(tree.host(), c.name);
    const auto all = caseVariantsPresent(tree.host(), c.name, false);
    ASSERT_TRUE(all) << c.what;
    EXPECT_EQ(*all, expected) << c.what;
    const auto first = caseVariantsPresent(tree.host(), c.name, true);
    ASSERT_TRUE(first) << c.what;
    EXPECT_EQ(*first, expected.empty() ? expected : std::vector{expected.front()}) << c.what;
    // The index of a small directory, read whole, agrees.
    const auto indexed = entryIgnoringCase(lookup, tree.host(), c.name);
    EXPECT_EQ(indexed, expected.empty() ? std::nullopt : std::optional{expected.front()}) << c.what;
  }
  // An unopenable directory gives no value at all, as distinct from the empty list of a directory
  // without a match.
  EXPECT_FALSE(caseVariantsPresent("/nonexistent/dir", "A", false));
}

TEST(CaseVariants, ChosenOnlyWhereTheListingIsClearlyDearer) {
  // FILE_ID.DIZ has nine letters: 512 variants.
  EXPECT_FALSE(variantsCheaperThanListing(4096, "FILE_ID.DIZ"));
  EXPECT_FALSE(variantsCheaperThanListing(20 * 1000, "FILE_ID.DIZ"));
  // 512 variants at ten entries each need an estimate of 5120; 200000 bytes at 20 per entry give
  // 10000, where 20000 bytes gave only 1000.
  EXPECT_TRUE(variantsCheaperThanListing(20 * 10000, "FILE_ID.DIZ"));
  // Four letters make 16 variants and need 160 entries, so the size refused for nine letters is
  // enough here.
  EXPECT_TRUE(variantsCheaperThanListing(20 * 1000, "U00001.ZIP"));
  // Thirteen letters pass the limit of twelve, which refuses whatever the size.
  EXPECT_FALSE(variantsCheaperThanListing(off_t{1} << 40, "ABCDEFGHIJKLM"));
}

// A large directory changed behind the index's back is asked for the
// variants, not read again, and gives what a listing gives.
TEST(CaseVariants, LargeDirectoryIsNotReadAgainForAMiss) {
  EntryLookup lookup;
  HostTempTree tree;
  for (int i = 0; i < 6000; ++i) tree.write("U" + std::to_string(100000 + i) + ".ZIP");
  ASSERT_EQ(entryIgnoringCase(lookup, tree.host(), "u100001.zip"), "U100001.ZIP");
  const long reads = lookup.reads();
  // Each later name sorts before those already written, so the right answer changes every round
  // and a remembered one would fail.
  for (const char* name : {"file_id.diz", "File_Id.Diz", "FILE_ID.diz"}) {
    tree.write(name, "x");
    EXPECT_EQ(entryIgnoringCase(lookup, tree.host(), "file_id.DIZ"),
              listed(tree.host(), "FILE_ID.DIZ").front());
  }
  EXPECT_EQ(entryIgnoringCase(lookup, tree.host(), "NEW.ZIP"), std::nullopt);
  EXPECT_EQ(lookup.reads(), reads);
}

}  // namespace
}  // namespace dos
