#pragma once
// The fatal conditions of a run. Raising one unwinds to the program entry,
// which performs the error exit.

#include <cstdint>
#include <string_view>

using ErrorCode = int16_t;

namespace errors {
inline constexpr ErrorCode noCommandLine = 1;
inline constexpr ErrorCode noZipFiles = 2;
inline constexpr ErrorCode zipReadError = 3;
inline constexpr ErrorCode noFileListPath = 5;
inline constexpr ErrorCode noPkzipPath = 7;
inline constexpr ErrorCode uploadCopyFailed = 8;
inline constexpr ErrorCode failedCopyFailed = 9;
}  // namespace errors

// The message the error exit prints for a code; empty for an unused code.
constexpr std::string_view errorMessage(ErrorCode code) {
  switch (code) {
    case errors::noCommandLine:
      return "Error : No command line parms.";
    case errors::noZipFiles:
      return "Error : No ZIP files in current DIR.";
    case errors::zipReadError:
      return "Error : ZIP File Read Error.";
    case errors::noFileListPath:
      return "Error : No FILE LIST path.";
    case errors::noPkzipPath:
      return "Error : No PKZIP path.";
    case errors::uploadCopyFailed:
      return "FILECOPY Error - Upload File Path";
    case errors::failedCopyFailed:
      return "FILECOPY Error - Failed File Path";
    default:
      return "";
  }
}

// Thrown by whoever meets a fatal condition; caught only at the program entry.
struct FatalError {
  ErrorCode code;
};

// Ends the run through the error exit; work already done stays done.
[[noreturn]] inline void fatalError(ErrorCode code) { throw FatalError{code}; }
