#pragma once
// An upload that the run leaves where it is for a later run.

#include <string>

enum class PassOverReason {
  beingWritten,  // another process holds it open for writing
  notDosName,    // its host name is not one DOS could hold
  caseTwin,      // another host file gives the same DOS name and is taken first
};

struct PassedOver {
  std::string hostName;
  PassOverReason reason = PassOverReason::beingWritten;
};
