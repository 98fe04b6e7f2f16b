#pragma once
// Names as the stand-in archivers take them: DOS names of files in the
// current directory and of archive members, never paths.

#include <string>
#include <string_view>
#include <vector>

namespace standin {

// A name that can only mean an entry of the current directory: not empty,
// no directory part ("/", "\", a drive), no "..", not ".", no NUL byte.
bool isPlainName(std::string_view name);

// The host entry of the current directory that the DOS name means (any
// letter case found), or the name itself when there is none.
std::string currentDirectoryEntry(const std::string& dosName);

// The names the caller said the current directory holds in no letter case
// (dos::freeNamesVariable), DOS names in upper case.
std::vector<std::string> namesSaidFree();

// A one-line message on standard error: "program: text".
void complain(std::string_view program, std::string_view text);

}  // namespace standin
