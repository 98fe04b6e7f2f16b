/*
 * Runs the alias rules against real files in a temporary directory, apart from one test that calls
 * the two name-building functions directly. The other tests create entries by relative name, then
 * call giveShortNames, which works on the current directory, and then look at the result. The
 * lookup that receives the aliases is also the one handed to the directory search, path and file
 * calls, so their answers show the aliases in effect.
 */
#include "dos/short_names.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "dos/directory.h"
#include "dos/file.h"
#include "dos/path.h"
#include "names/entry_lookup.h"
#include "testing/scoped_temp_dir.h"

namespace dos {
namespace {

namespace fs = std::filesystem;

class ShortNames : public ::testing::Test {
 protected:
  EntryLookup lookup;
  // The stream is a temporary, closed at the end of the statement, so the bytes are in the file
  // before the next call looks at it.
  static void write(const std::string& name, const std::string& bytes = "PK") {
    std::ofstream(name, std::ios::binary) << bytes;
  }
  // What the directory search of the current directory reports for "*.ZIP":
  // "ALIAS=host name" for an alias, the DOS name alone otherwise.
  std::vector<std::string> seen() {
    std::vector<std::string> names;
    DirectorySearch search(lookup);
    FoundFile found;
    for (int status = search.findFirst("*.ZIP", found); status == 0;
         status = search.findNext(found))
      names.push_back(found.hostName.empty() ? found.name : found.name + "=" + found.hostName);
    return names;
  }
  // The callback accepts every alias, so n rises only past names already in use.
  std::vector<std::string> aliasesFor(const std::vector<std::string>& hostNames) {
    for (const std::string& name : hostNames) write(name);
    giveShortNames(lookup, [](const std::string&) { return true; });
    return seen();
  }

  testing_support::ScopedTempDir here_{"kelpra-short", testing_support::ScopedTempDir::Enter::yes};
};

TEST_F(ShortNames, HostNamesAndTheirAliases) {
  std::vector<std::string> longNames;
  // The zero keeps byte order equal to number order: unpadded, LONGNAME10 would sort before
  // LONGNAME2 and take an earlier alias.
  for (int i = 1; i <= 11; ++i)
    longNames.push_back("LONGNAME" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".ZIP");
  std::vector<std::string> longAliases;
  for (int i = 1; i <= 11; ++i) {
    const std::string tail = "~" + std::to_string(i);
    // "~9" leaves six letters, LONGNA~9; "~10" leaves five, LONGN~10.
    longAliases.push_back(std::string("LONGNAME").substr(0, 8 - tail.size()) + tail +
                          ".ZIP=" + longNames[static_cast<std::size_t>(i - 1)]);
  }
  // Byte order decides who gets the lower number: a blank (0x20) sorts before a dot (0x2E), so "A
  // B.ZIP" takes AB~1 and "A.B.ZIP" AB~2. Likewise "door-kit.v2.zip" is listed before
  // "door-k~2.zip", since "i" is 0x69 and "~" 0x7E.
  const struct {
    const char* what;
    std::vector<std::string> hostNames;
    std::vector<std::string> seen;  // in byte order of the host names
  } cases[] = {
      {"a long name", {"door-kit-v2.1.zip"}, {"DOOR-K~1.ZIP=door-kit-v2.1.zip"}},
      {"a blank", {"Trader 3.zip"}, {"TRADER~1.ZIP=Trader 3.zip"}},
      {"the same basis twice", {"A.B.ZIP", "A B.ZIP"}, {"AB~1.ZIP=A B.ZIP", "AB~2.ZIP=A.B.ZIP"}},
      {"UTF-8", {"\xc3\xa9t\xc3\xa9.zip"}, {"__T__~1.ZIP=\xc3\xa9t\xc3\xa9.zip"}},
      {"bytes from 0x80 on", {"\x80\xff.Zip"}, {"__~1.ZIP=\x80\xff.Zip"}},
      {"an empty basis", {" .zip"}, {"_~1.ZIP= .zip"}},
      {"only dots and blanks", {"a. .zip", ". .zip"}, {"A~1.ZIP=a. .zip"}},
      {"NUL is no name to hold", {"nul.zip"}, {"NUL~1.ZIP=nul.zip"}},
      {"a later case twin",
       {"foo.zip", "FOO.ZIP", "Foo.Zip"},
       {"FOO.ZIP", "FOO~1.ZIP=Foo.Zip", "FOO~2.ZIP=foo.zip"}},
      {"a name DOS holds, in any case", {"lower.zip", "Mixed.Zip"}, {"MIXED.ZIP", "LOWER.ZIP"}},
      {"an alias skips a name of the directory",
       {"DOOR-K~1.ZIP", "door-k~2.zip", "door-kit.v2.zip"},
       {"DOOR-K~1.ZIP", "DOOR-K~3.ZIP=door-kit.v2.zip", "DOOR-K~2.ZIP"}},
      {"~10 and on", longNames, longAliases},
      {"no upload: not .zip, or beginning with \".\"",
       {"long name.zip.part", ".long name.zip", ".X.ZIP"},
       {}},
  };
  for (const auto& c : cases) {
    // A file left from the case before would show up in seen() or hold a name; old aliases need no
    // such step, as giveShortNames clears them.
    for (const auto& entry : fs::directory_iterator(".")) fs::remove_all(entry.path());
    EXPECT_EQ(aliasesFor(c.hostNames), c.seen) << c.what;
  }
}

TEST_F(ShortNames, TheBasisAndTheNthAlias) {
  EXPECT_EQ(shortNameBasis("...long.name.zip"), "LONGNAME");
  // Shorter than the four characters cut off, so the cut is limited to the whole name and the
  // basis is empty.
  EXPECT_EQ(shortNameBasis("zip"), "_");
  EXPECT_EQ(shortAlias("LONGNAME", 1), "LONGNA~1.ZIP");
  EXPECT_EQ(shortAlias("AB", 10), "AB~10.ZIP");
  // The tail fills all eight places, leaving none of the basis; one digit more gives the empty
  // string, at which giveShortNames stops trying for that file.
  EXPECT_EQ(shortAlias("LONGNAME", 1234567), "~1234567.ZIP");
  EXPECT_EQ(shortAlias("LONGNAME", 12345678), "") << "no alias has room for ~12345678";
}

// Entries of any kind hold their names; files with other names, links and
// directories get no alias.
TEST_F(ShortNames, OnlyRegularFilesWithNoOtherNameGetOne) {
  // A directory is no upload, yet its name is taken, so the upload below has to go on to ~2.
  fs::create_directory("TRADER~1.ZIP");
  write("Trader 3.zip");
  write("linked name.zip");
  // The hard link raises the file's link count to 2, which rules it out as an upload under either
  // name.
  ASSERT_EQ(::link("linked name.zip", "OTHER.TXT"), 0);
  fs::create_directory("a directory.zip");
  // The target is a regular file, but lstat looks at the link itself.
  fs::create_symlink("Trader 3.zip", "a link.zip");
  ASSERT_EQ(::mkfifo("a fifo.zip", 0644), 0);
  giveShortNames(lookup, [](const std::string&) { return true; });
  EXPECT_EQ(seen(), std::vector<std::string>{"TRADER~2.ZIP=Trader 3.zip"});
}

// The alias is the file's DOS name for every service; a twin's is its only
// one, even once the name it shared is free again.
TEST_F(ShortNames, AnAliasNamesItsFileEverywhere) {
  // Different contents show which file a DOS name really reached.
  write("door-kit-v2.1.zip", "door kit");
  write("FOO.ZIP", "upper");
  write("foo.zip", "lower");
  giveShortNames(lookup, [](const std::string&) { return true; });

  const std::string here = fs::current_path().string();
  EXPECT_EQ(hostPath(lookup, "DOOR-K~1.ZIP"), "door-kit-v2.1.zip");
  EXPECT_EQ(hostPath(lookup, "door-k~1.zip"), "door-kit-v2.1.zip");
  EXPECT_EQ(hostPath(lookup, "C:" + here + "\\DOOR-K~1.ZIP"), here + "/door-kit-v2.1.zip");
  std::string bytes;
  ASSERT_EQ(readWholeFile(lookup, "FOO~1.ZIP", bytes), 0);
  EXPECT_EQ(bytes, "lower");
  EXPECT_TRUE(fileExistsBySearch(lookup, "DOOR-K~1.ZIP"));

  // Aliases are not worked out again on a delete, so foo.zip does not move up to the freed name.
  ASSERT_EQ(deleteFile(lookup, "FOO.ZIP"), 0);
  EXPECT_FALSE(fileExistsBySearch(lookup, "FOO.ZIP")) << "foo.zip goes by FOO~1.ZIP alone";
  EXPECT_EQ(seen(),
            (std::vector<std::string>{"DOOR-K~1.ZIP=door-kit-v2.1.zip", "FOO~1.ZIP=foo.zip"}));
  ASSERT_EQ(deleteFile(lookup, "DOOR-K~1.ZIP"), 0);
  EXPECT_FALSE(fs::exists("door-kit-v2.1.zip"));
  EXPECT_FALSE(fileExistsBySearch(lookup, "DOOR-K~1.ZIP"));
  fs::create_directory("sub");
  // The alias belongs to ".", so in sub the text finds no entry and stays as written, while SUB
  // still resolves to the directory sub.
  EXPECT_EQ(hostPath(lookup, "SUB\\DOOR-K~1.ZIP"), "sub/DOOR-K~1.ZIP")
      << "aliases are their directory's";
}

// The caller decides with the upload in reach by the alias; a refused
// alias is passed over, and a later run hands them out afresh.
TEST_F(ShortNames, TheCallerAcceptsEachAliasReadingTheUploadByIt) {
  write("long name one.zip", "one");
  write("long name two.zip", "two");
  std::vector<std::string> asked;
  // Called while the alias is already in the lookup, which is why the upload can be read by it
  // here.
  giveShortNames(lookup, [&](const std::string& alias) {
    std::string bytes;
    readWholeFile(lookup, alias, bytes);
    asked.push_back(alias + ":" + bytes);
    return alias != "LONGNA~1.ZIP";
  });
  // A refused alias is not recorded as given, so ~1 is offered again to the second file; ~2 is
  // taken by then and is skipped without asking.
  EXPECT_EQ(asked, (std::vector<std::string>{"LONGNA~1.ZIP:one", "LONGNA~2.ZIP:one",
                                             "LONGNA~1.ZIP:two", "LONGNA~3.ZIP:two"}));
  EXPECT_EQ(seen(), (std::vector<std::string>{"LONGNA~2.ZIP=long name one.zip",
                                              "LONGNA~3.ZIP=long name two.zip"}));
  EXPECT_FALSE(fileExistsBySearch(lookup, "LONGNA~1.ZIP"));

  // The first file now gets ~1; the second finds ~1 given, has ~2 refused and ends at ~3.
  giveShortNames(lookup, [](const std::string& alias) { return alias != "LONGNA~2.ZIP"; });
  EXPECT_EQ(seen(), (std::vector<std::string>{"LONGNA~1.ZIP=long name one.zip",
                                              "LONGNA~3.ZIP=long name two.zip"}));
}

}  // namespace
}  // namespace dos
