/*
 * Pins down how DOS path texts are taken apart and mapped to host paths. The first tests need no
 * particular files: they cover pure parsing, the NUL device and names expected to match nothing.
 * The last builds a temporary tree with case variants and checks the chosen spelling, first for
 * single components and then through whole paths.
 */
#include "dos/path.h"

#include <gtest/gtest.h>

#include <vector>

#include "names/entry_lookup.h"
#include "testing/host_temp_tree.h"

using namespace std::string_literals;

namespace dos {
namespace {

struct ParseCase {
  // A std::string, not a char pointer, so that the case with an embedded NUL byte reaches the
  // parser whole.
  std::string text;
  bool rooted;
  std::vector<std::string> components;
};

TEST(DosPath, TakesTheTextApart) {
  const ParseCase cases[] = {
      {"C:\\BBS\\FILES", true, {"BBS", "FILES"}},
      {"C:FILE.TXT", false, {"FILE.TXT"}},
      {"C:", false, {}},
      {"", false, {}},
      {"\\", true, {}},
      {"c:/bbs\\files/", true, {"bbs", "files"}},
      {"UP\\\\NEW//A.ZIP", false, {"UP", "NEW", "A.ZIP"}},
      {"..\\CFG.TXT", false, {"..", "CFG.TXT"}},
      {"D:\\BBS\\CFG.TXT", true, {"BBS", "CFG.TXT"}},
      // Only a letter and ":" is a drive prefix.
      {"1:FOO", false, {"1:FOO"}},
      // A DOS name ends at its NUL byte.
      {"A.ZIP\0\\..\\B"s, false, {"A.ZIP"}},
  };
  for (const auto& c : cases) {
    DosPath parsed = parseDosPath(c.text);
    EXPECT_EQ(parsed.rooted, c.rooted) << c.text;
    EXPECT_EQ(parsed.components, c.components) << c.text;
  }
}

TEST(DosPath, NullDeviceInAnyDirectoryWithAnyExtension) {
  EntryLookup lookup;
  for (const char* text : {"NUL", "nul", "nul.txt", "C:\\BBS\\NUL", "C:NUL.ZIP", "Nul."})
    EXPECT_TRUE(isNullDevice(text)) << text;
  // Only the last component counts, up to its first dot: "NUL\FOO" ends in FOO, "ANUL.TXT" has the
  // stem ANUL, and "C:" leaves no component at all.
  for (const char* text : {"", "NULL", "NUL\\FOO", "ANUL.TXT", "C:"})
    EXPECT_FALSE(isNullDevice(text)) << text;
  EXPECT_EQ(hostPath(lookup, "nul.txt"), "/dev/null");
  EXPECT_EQ(hostPath(lookup, "C:\\UP\\NUL"), "/dev/null");
}

TEST(DosPath, HostPathOfNamesThatMatchNothing) {
  EntryLookup lookup;
  struct Case {
    const char* text;
    const char* host;
  };
  // "C:" names the current directory and becomes ".", while "" names nothing and stays empty. ".."
  // is carried over as written, not folded away, so "/KELPRA-NO-SUCH/../X" keeps all its steps.
  const Case cases[] = {
      {"C:\\KELPRA-NO-SUCH\\FILES", "/KELPRA-NO-SUCH/FILES"},
      {"C:\\", "/"},
      {"C:", "."},
      {"", ""},
      {"C:KELPRA-NO-SUCH.TXT", "KELPRA-NO-SUCH.TXT"},
      {"/KELPRA-NO-SUCH\\A/B", "/KELPRA-NO-SUCH/A/B"},
      {"C:\\KELPRA-NO-SUCH\\..\\X", "/KELPRA-NO-SUCH/../X"},
  };
  for (const auto& c : cases) EXPECT_EQ(hostPath(lookup, c.text), c.host) << c.text;
}

TEST(DosPath, ComponentsFollowTheHostLetterCase) {
  EntryLookup lookup;
  // The spelling a path's component takes in its directory.
  const auto spelt = [&lookup](const std::string& directory, std::string_view component) {
    return lookup.spelling(directory, component).name;
  };
  HostTempTree tree;
  tree.directory("Files");
  tree.write("Files/foo.zip");
  tree.write("Files/Foo.Zip");
  tree.write("Files/FOO.ZIP.bak");
  tree.directory("Files/Sub");

  // Exact match wins over an earlier case variant.
  EXPECT_EQ(spelt(tree.host("Files"), "Foo.Zip"), "Foo.Zip");
  // Otherwise the first entry in byte order.
  EXPECT_EQ(spelt(tree.host("Files"), "FOO.ZIP"), "Foo.Zip");
  // "Foo.Zip" sorts before "foo.zip" because 'F' (0x46) is below 'f' (0x66). "FOO.ZIP.bak" sorts
  // before both but is a longer name, so it is no case variant of the one asked for.
  EXPECT_EQ(spelt(tree.host("Files"), "fOO.zip"), "Foo.Zip");
  // No match: kept as written, so a new file gets the system's name.
  EXPECT_EQ(spelt(tree.host("Files"), "NEW.ZIP"), "NEW.ZIP");
  // A directory that does not exist has no entries to match, so the component is again kept as
  // written.
  EXPECT_EQ(spelt(tree.host("Missing"), "A.ZIP"), "A.ZIP");

  EXPECT_EQ(hostPath(lookup, tree.dos("FILES\\FOO.ZIP")), tree.host("Files/Foo.Zip"));
  EXPECT_EQ(hostPath(lookup, tree.dos("files/sub/NEW.TXT")), tree.host("Files/Sub/NEW.TXT"));
  // Matching goes on component by component: FILES takes the host's spelling even though NOPE and
  // what follows match nothing.
  EXPECT_EQ(hostPath(lookup, tree.dos("FILES\\NOPE\\A.ZIP")), tree.host("Files/NOPE/A.ZIP"));
}

}  // namespace
}  // namespace dos
