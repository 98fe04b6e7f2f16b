#pragma once
// Short names for uploads, as a DOS program sees a long-named file on a VFAT
// volume.
//
// In the current directory, where uploads arrive, a regular file whose host
// name ends in ".zip" in any letter case, does not begin with "." and has no
// other name (no hard link) is an upload. One whose name DOS cannot hold, or
// whose DOS name an entry earlier in byte order already gives (FOO.ZIP
// before foo.zip), gets an alias NAME~n.ZIP: the first n whose alias is the
// DOS name of no entry of the directory, no alias given already, and one the
// caller accepts. Aliases are handed out once, in byte order of the host
// names; from then on the alias is the file's only DOS name: the directory
// search reports it, and every DOS path names the file by it
// (entry_lookup.h). Programs handed the file's host path still get its own
// name.

#include <functional>
#include <string>
#include <string_view>

namespace dos {

class EntryLookup;

// Ends in ".zip" in any letter case and does not begin with ".".
bool isUploadName(std::string_view hostName);

// The host name without its last four characters, blanks and dots dropped
// (leading dots with them), a-z upper-cased and every other byte no DOS name
// holds (every byte from 0x80 on) made "_"; "_" when nothing is left.
std::string shortNameBasis(std::string_view hostName);

// Alias n (from 1): the basis cut to 8 - length("~n") characters, "~n",
// ".ZIP": DOOR-K~1.ZIP, LONGN~10.ZIP. Empty once "~n" alone is longer than 8.
std::string shortAlias(std::string_view basis, unsigned n);

// Whether an upload may keep `alias`, asked while the alias provisionally
// names the upload, so that the answer can read the upload by it.
using AliasTest = std::function<bool(const std::string& alias)>;

// Hands out the current directory's aliases, in place of any given before.
// An upload for which no alias is accepted stays unseen.
void giveShortNames(EntryLookup& lookup, const AliasTest& accepts);

}  // namespace dos
