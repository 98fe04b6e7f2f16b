#pragma once
// What a run finds before its first upload.

#include <string>
#include <vector>

struct RunPreparation {
  std::string failure;             // why the run cannot go on; "" when it can
  std::vector<std::string> notes;  // what is wrong on the board, for the record
};
