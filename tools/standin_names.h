#pragma once
// Names as the stand-in archivers take them: DOS names of files in the
// current directory and of archive members, never paths; the archive by a
// host path or a DOS name. And how they say what went wrong.

#include <string>
#include <string_view>
#include <utility>

namespace standin {

// A name that can only mean an entry of the current directory: not empty,
// no directory part ("/", "\", a drive), no "..", not ".", no NUL byte.
bool isPlainName(std::string_view name);

// The host file an ARCHIVE argument names. An absolute host path (one
// beginning with "/"), as kelpra gives it, is taken byte for byte: read as
// a DOS path, a "\" inside a name would split it and a "NUL.ZIP" would be
// the null device. Any other text is a DOS name (dos::hostPath).
std::string archiveHostPath(const std::string& argument);

// Says why a step failed, for `return fail(problem, "...")`.
inline bool fail(std::string& problem, std::string text) {
  problem = std::move(text);
  return false;
}

// A one-line message on standard error: "program: text".
void complain(std::string_view program, std::string_view text);

}  // namespace standin
