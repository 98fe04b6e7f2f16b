#pragma once
// What one append to the file list changed, so that it can be taken back
// exactly when its archive does not reach the upload directory, and what
// became of the entry, for the run's record.

#include <cstdint>

// Why an entry did not reach the file list.
enum class EntryLoss {
  none,
  notOpened,     // the list could not be opened or created (`lossStatus`: DOS code)
  lockTimedOut,  // another run held the list locked past the wait
  notWritten,    // a write failed part way (`lossStatus`); the entry was undone
  notFlushed,    // the entry could not be made durable (`lossStatus`); it was undone
};

struct FileListAppend {
  bool appended = false;     // an entry was written whole and flushed
  bool alreadyLast = false;  // the list already ended in exactly this entry: not written again
  EntryLoss loss = EntryLoss::none;
  int lossStatus = 0;
  bool created = false;          // the append created the file list
  int64_t lengthBefore = 0;      // the file's length before the entry
  int64_t position = 0;          // where the entry starts
  int64_t entryLength = 0;       // the entry's bytes
  int64_t overwrittenMarks = 0;  // end-of-file 0x1A bytes the entry was written over
  uint64_t entryChecksum = 0;    // of the entry's bytes, to know it is still there
};
