#include "dos/standard_error.h"

#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <string>

#include "dos/environment.h"

namespace dos {

bool standardErrorIsControllingTerminal() {
  // tcgetsid answers only for the controlling terminal itself: another
  // terminal (or none) fails with ENOTTY.
  return ::isatty(STDERR_FILENO) == 1 && ::tcgetsid(STDERR_FILENO) >= 0;
}

bool standardErrorIsJournal() {
  const std::string stream = environmentValue("JOURNAL_STREAM");
  if (stream.empty()) return false;
  struct stat info {};
  if (::fstat(STDERR_FILENO, &info) != 0) return false;
  const std::string own = std::to_string(static_cast<unsigned long long>(info.st_dev)) + ":" +
                          std::to_string(static_cast<unsigned long long>(info.st_ino));
  return stream == own;
}

}  // namespace dos
