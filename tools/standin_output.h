#pragma once
// Writing an extracted file into the current directory so that a reader
// never sees it half-written and nothing outside the directory is touched.

#include <string>

namespace standin {

// Puts `bytes` into the current-directory entry `hostName` through a new
// temporary file renamed over it. Refuses (returns false, with `problem`
// set) when the entry is a symlink or anything but a regular file, or a
// read-only file.
bool replaceFile(const std::string& hostName, const std::string& bytes, std::string& problem);

}  // namespace standin
