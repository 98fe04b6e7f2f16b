#pragma once
// One member extracted by PKUNZIP into a private temporary directory, so
// that nothing lands in the current directory: a look at a description that
// changes nothing.

#include <optional>
#include <string>
#include <string_view>

namespace dos {

struct PrivateExtraction {
  bool pkunzipFound = false;
  int exitStatus = -1;                // PKUNZIP's, when it ran
  std::optional<std::string> member;  // its bytes, when PKUNZIP left it behind
};

// Runs "PKUNZIP -e ARCHIVE MEMBER" (PKUNZIP found as a command line would
// find it) with a fresh temporary directory as its current directory, reads
// the member it left there (name matched ignoring case), and removes the
// directory again. `dosArchiveName` names a file of the current directory.
PrivateExtraction extractPrivately(std::string_view dosArchiveName, std::string_view memberName);

}  // namespace dos
