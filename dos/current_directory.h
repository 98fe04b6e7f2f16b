#pragma once
// Whether a DOS path leads into the current directory, where uploads arrive.

#include <string_view>

namespace dos {

// True when the directory that holds the file `dosFilePath` names is the
// current directory itself, whatever the spelling: "PKZIP.EXE", ".\PKZIP.EXE",
// the directory's absolute path, another name or a symlink for it. A
// directory that does not exist is not the current directory.
bool fileLeadsIntoCurrentDirectory(std::string_view dosFilePath);

// The same test for a directory text ("" and "." are the current directory).
bool isCurrentDirectory(std::string_view dosDirectory);

}  // namespace dos
