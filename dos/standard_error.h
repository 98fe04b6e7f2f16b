#pragma once
// Where the process's standard error leads, for the run's record.

namespace dos {

// True when standard error is the process's controlling terminal (/dev/tty),
// the terminal the status screen is drawn on.
bool standardErrorIsControllingTerminal();

// True when standard error is the journal's stream: JOURNAL_STREAM holds
// "device:inode" of standard error, as systemd sets it for a service.
bool standardErrorIsJournal();

}  // namespace dos
