#pragma once
// Directory search: DOS find-first/find-next with attribute mask 0x27
// (normal, read-only, hidden, system and archive files).
//
// Only regular files are found: never a directory, symlink, FIFO, socket or
// device. Only names DOS could hold are seen (1-8 characters, optionally "."
// and 1-3 more, from A-Z a-z 0-9 ! # $ % & ' ( ) - @ ^ _ ` { } ~), and the
// short aliases given to uploads (short_names.h), under which alone those
// are seen. Names match DOS wildcards ignoring case and are reported in upper
// case. Where several host entries give the same DOS name, only the first in
// byte order is that name (as path.h resolves it); when it is no regular
// file, the name is not seen. Results are in the host directory's byte
// order, so runs repeat.
// A name without wildcards is looked up (entry_lookup.h); a wildcard search
// takes the directory's index.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dos/clock.h"

namespace dos {

// How many names besides this one a file with `links` links has; a file
// renamed over or deleted since it was opened has none.
inline uint32_t otherNamesOf(uint64_t links) {
  return links > 0 ? static_cast<uint32_t>(links - 1) : 0;
}

class EntryLookup;

namespace attributes {
inline constexpr uint8_t readOnly = 0x01;
inline constexpr uint8_t archive = 0x20;
}  // namespace attributes

struct FoundFile {
  std::string name;         // 8.3, upper case, e.g. "FOO.ZIP"
  std::string hostName;     // where `name` is a short alias, the file's own name; else ""
  uint32_t otherNames = 0;  // how many other names (hard links) the file has
  uint32_t size = 0;
  FileTime lastWrite;
  uint16_t date = 0;  // packed DOS date, 0 outside the DOS range
  uint16_t time = 0;  // packed DOS time
  uint8_t attributes = attributes::archive;
};

bool isDosName(std::string_view name);
// One of the characters a DOS name holds (A-Z a-z 0-9 and the marks above).
bool isDosNameCharacter(char c);

// DOS find-first's wildcard match of an 8.3 name against a pattern, ignoring
// case: both are expanded to the blank-padded 8+3 form ("*" fills its part
// with "?"), and "?" matches any character, including the padding. Archive
// members are matched by other rules on purpose (MemberWildcard,
// archives/member_wildcard.h: case counts, NUL padding "?" does not match);
// the two must not be merged.
bool directoryWildcardMatches(std::string_view pattern, std::string_view name);

// One search: findFirst takes the matching files at that moment, findNext
// hands them out in order. Status 0 while a file is handed out;
// codes::noMoreFiles (18) when none is left, codes::fileNotFound (2) when
// none matched at all, codes::pathNotFound (3) for a missing directory, and
// other DOS codes for other failures.
class DirectorySearch {
 public:
  explicit DirectorySearch(EntryLookup& lookup) : lookup_(lookup) {}
  int findFirst(std::string_view pattern, FoundFile& found);
  int findNext(FoundFile& found);

 private:
  int findExact(const std::string& directory, std::string_view name);
  int findMatching(const std::string& directory, std::string_view namePart);

  EntryLookup& lookup_;
  std::vector<FoundFile> matches_;
  std::size_t next_ = 0;
};

// A regular file that matches a search's pattern by its host name but that
// the search does not see.
struct UnseenFile {
  enum class Why {
    notDosName,  // a host name DOS could not hold
    caseTwin,    // an earlier host name in byte order gives the same DOS name
  };
  std::string hostName;
  Why why = Why::notDosName;
  uint32_t otherNames = 0;  // how many other names (hard links) the file has
};

// The unseen files of `pattern`'s directory, in byte order: their host names
// match the name part ignoring case, "*" standing for any run of characters
// and "?" for any one. Empty when the directory cannot be read.
std::vector<UnseenFile> unseenFiles(EntryLookup& lookup, std::string_view pattern);

// The existence test of one candidate: true when findFirst reports a file.
// Empty texts and texts over 78 characters are not found; every failure
// counts as not found, silently.
bool fileExistsBySearch(EntryLookup& lookup, std::string_view pattern);

}  // namespace dos
