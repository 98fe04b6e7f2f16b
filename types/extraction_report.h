#pragma once
// Why an extraction gave the description it did, for the run's record.

#include <string>

enum class ExtractionNote {
  extracted,        // FILE_ID.DIZ was there afterwards and was read
  pkunzipNotFound,  // no PKUNZIP program on the host PATH
  pkunzipFailed,    // PKUNZIP ran and ended with a non-zero status
  notExtracted,     // PKUNZIP ended with 0 but left no FILE_ID.DIZ
  roomUnwritable,   // PKUNZIP failed where it could not write: a host problem,
                    // not the upload's; it waits for a later run
};

struct ExtractionReport {
  ExtractionNote note = ExtractionNote::extracted;
  int exitStatus = 0;         // PKUNZIP's exit status, for pkunzipFailed and roomUnwritable
  std::string roomProblem{};  // for roomUnwritable: what is wrong with the room
};
