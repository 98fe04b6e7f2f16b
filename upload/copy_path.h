#pragma once
// The DOS path texts of a copy: source directory, destination directory and
// the limits a copy path must keep.

#include <string>
#include <string_view>

namespace upload {

// Everything up to and including the last "\", "/" or ":"; empty when there
// is none.
std::string_view directoryPartOf(std::string_view path);

// A directory that is neither empty nor ends in "\" or ":" gets a "\", so a
// file name can follow it. "" is the current directory, "D:" that of drive D.
std::string completedDirectory(std::string_view directory);

// A copy path has a file name of 1 to 12 characters after a directory part
// of at most 52.
bool isCopyPath(std::string_view path);

// The name given to a directory search or a delete: 1 to 78 characters.
bool isSearchName(std::string_view name);

}  // namespace upload
