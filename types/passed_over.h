#pragma once
// An upload that the run leaves where it is for a later run.

#include <string>
#include <string_view>

enum class PassOverReason {
  beingWritten,   // another process holds it open for writing
  writersUnseen,  // who writes it cannot be seen, and its last write is recent
  notDosName,     // its host name is not one DOS could hold
  caseTwin,       // another host file gives the same DOS name and is taken first
};

struct PassedOver {
  std::string hostName;
  PassOverReason reason = PassOverReason::beingWritten;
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
  }
  return "";
}
