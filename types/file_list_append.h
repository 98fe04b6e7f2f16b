#pragma once
// What one append to the file list changed, so that it can be taken back
// exactly when its archive does not reach the upload directory.

#include <cstdint>
#include <string>

struct FileListAppend {
  bool appended = false;    // an entry was written whole
  bool created = false;     // the append created the file list
  int64_t position = 0;     // where the entry starts
  std::string overwritten;  // the end-of-file bytes the entry was written over
};
