/*
 * Checks the 8.3 layout of a text by itself first, then whole wildcard matches, where wildcard and
 * name both go through that layout.
 */
#include "archives/member_wildcard.h"

#include <gtest/gtest.h>

#include <string>

namespace archives {
namespace {

std::string expanded(std::string_view text) {
  const ExpandedName e = expandName(text);
  // Built from the iterators, so the NULs that fill empty places stay in and all 12 bytes are
  // compared.
  return std::string(e.begin(), e.end());
}

TEST(ExpandName, LaysTextOutAsEightDotThree) {
  using namespace std::string_literals;
  EXPECT_EQ(expanded("*.*"), "********.***");
  EXPECT_EQ(expanded("README.TXT"), "README\0\0.TXT"s);
  EXPECT_EQ(expanded("READ*.*"), "READ****.***");
  // The name part stops at index 0 on the dot, which fills it with "*"; the extension then takes
  // three characters from index 1.
  EXPECT_EQ(expanded(".PROFILE"), "********.PRO");
  EXPECT_EQ(expanded("VERYLONGNAME.TEXT"), "VERYLONG.TEX");
  // The extension starts at index 2 and stops at the second dot, so "C" is never read.
  EXPECT_EQ(expanded("A.B.C"), "A\0\0\0\0\0\0\0.B\0\0"s);
  // With no character at index 0 there is nothing to star, so both parts are NULs.
  EXPECT_EQ(expanded(""), "\0\0\0\0\0\0\0\0.\0\0\0"s);
}

TEST(MemberWildcardMatches, Table) {
  struct Case {
    const char* wildcard;
    const char* name;
    bool matches;
  };
  // A wildcard without a dot has NULs for its extension, so "README" fails against the "T" at byte
  // 9 of "README.TXT".
  const Case cases[] = {
      {"*.TXT", "README.TXT", true},
      {"*.TXT", "README.TX", false},
      {"*.txt", "README.TXT", false},  // letter case counts
      {"READ*.*", "READ.ME", true},
      {"?.*", "AB.C", false},  // the wildcard has NUL where the name has B
      {"?.*", "A.C", true},
      {"A?.TXT", "A.TXT", false},  // "?" needs a character
      {"A?.TXT", "AB.TXT", true},
      {"*.*", "FILE_ID.DIZ", true},
      {"*.*", "GAMEDOCS/FIL", true},
      {"*.*", "", true},
      {"*.*", ".PROFILE", true},
      {"*.PRO", ".PROFILE", true},  // a leading "." makes the name part "*"
      {"A*.*", ".PROFILE", false},
      {"VERYLONG.TEX", "VERYLONGNAME.TEXT", true},  // both cut to 8.3
      {"FILE_ID.DIZ", "FILE_ID.DIZ", true},
      {"FILE_ID.DIZ", "FILE_ID.DI", false},
      {"README", "README.TXT", false},
      {"README.*", "README", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MemberWildcard(c.wildcard).matches(c.name), c.matches)
        << "wildcard " << c.wildcard << " name " << c.name;
  }
}

}  // namespace
}  // namespace archives
