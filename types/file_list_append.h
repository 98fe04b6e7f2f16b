#pragma once
// What one append to the file list changed, so that it can be taken back
// exactly when its archive does not reach the upload directory.

#include <cstdint>

struct FileListAppend {
  bool appended = false;         // an entry was written whole
  bool created = false;          // the append created the file list
  int64_t lengthBefore = 0;      // the file's length before the entry
  int64_t position = 0;          // where the entry starts
  int64_t entryLength = 0;       // the entry's bytes
  int64_t overwrittenMarks = 0;  // end-of-file 0x1A bytes the entry was written over
  uint64_t entryChecksum = 0;    // of the entry's bytes, to know it is still there
};
