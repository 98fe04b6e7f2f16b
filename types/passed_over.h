#pragma once
// An upload that the run leaves where it is for a later run.

#include <cstdint>
#include <string>
#include <string_view>

enum class PassOverReason {
  beingWritten,   // another process holds it open for writing
  writersUnseen,  // who writes it cannot be seen, and its last write is recent
  notDosName,     // its host name is not one DOS could hold
  caseTwin,       // another host file gives the same DOS name and is taken first
  otherNames,     // it has other names (hard links), so it is never taken
};

struct PassedOver {
  std::string hostName;
  PassOverReason reason = PassOverReason::beingWritten;
  uint32_t otherNames = 0;  // for PassOverReason::otherNames
};

// How the record and the preflight check say why an upload waits.
constexpr std::string_view passOverText(PassOverReason reason) {
  switch (reason) {
    case PassOverReason::beingWritten:
      return "still being written";
    case PassOverReason::writersUnseen:
      return "may still be being written: its writers cannot be seen, and its last write is under "
             "5 minutes old";
    case PassOverReason::notDosName:
      return "not a name DOS can hold";
    case PassOverReason::caseTwin:
      return "another file of the same name in other letter case is taken first";
    case PassOverReason::otherNames:
      return "it has other names; it is never taken";
  }
  return "";
}
