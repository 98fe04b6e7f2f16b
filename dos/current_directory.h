#pragma once
// The current directory, where uploads arrive: its path, and whether a DOS
// path leads into it.

#include <string>
#include <string_view>

namespace dos {

class EntryLookup;

// True when the directory that holds the file `dosFilePath` names is the
// current directory itself, whatever the spelling: "PKZIP.EXE", ".\PKZIP.EXE",
// the directory's absolute path, another name or a symlink for it. A
// directory that does not exist is not the current directory.
bool fileLeadsIntoCurrentDirectory(EntryLookup& lookup, std::string_view dosFilePath);

// The same test for a directory text ("" and "." are the current directory).
bool isCurrentDirectory(EntryLookup& lookup, std::string_view dosDirectory);

// The absolute host path of the current directory, asked of the host now;
// "" when it is gone.
std::string currentHostDirectory();

// `hostPath` as an absolute path, `currentDirectory` (as
// currentHostDirectory() gave it) taken for the current directory: "" for
// no name, and for a relative one without a current directory.
std::string absoluteFrom(const std::string& currentDirectory, const std::string& hostPath);

}  // namespace dos
