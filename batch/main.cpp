// kelpra CONFIG: processes the "*.zip" uploads of the current directory.
// kelpra --check CONFIG, --help, --version: see usage_text.h.

#include <exception>
#include <iostream>
#include <string>
#include <string_view>

#include "batch/batch_run.h"
#include "batch/preflight.h"
#include "batch/real_subsystem_interface.h"
#include "batch/run_record.h"
#include "batch/usage_text.h"
#include "dos/environment.h"
#include "dos/local_time.h"
#include "dos/screen.h"
#include "dos/standard_error.h"
#include "guards/directory_lock.h"
#include "names/entry_lookup.h"

namespace {

// A record on standard error, stamped unless the journal stamps it.
batch::RunRecord recordOnStandardError() {
  if (dos::standardErrorIsJournal()) return batch::RunRecord(std::cerr, {});
  return batch::RunRecord(std::cerr, dos::localDateTimeText);
}

// The screen's own terminal already shows the run; a record there would
// scroll through the screen.
bool standardErrorShowsTheScreen() {
  return dos::standardErrorIsControllingTerminal() && dos::environmentValue("TERM") != "dumb";
}

int run(dos::EntryLookup& lookup, int argc, char** argv) {
  batch::RunRecord record = recordOnStandardError();
  const dos::DirectoryLock lock = dos::DirectoryLock::onCurrentDirectory();
  // Another run at work is as quiet as a run with nothing to do: the run at
  // work speaks for the uploads.
  if (lock.outcome() == dos::DirectoryLock::Outcome::heldByOther) return 0;
  if (standardErrorShowsTheScreen()) record = batch::RunRecord();
  if (lock.outcome() == dos::DirectoryLock::Outcome::unavailable) {
    record.note("the current directory could not be locked; going on without the lock");
  }

  dos::Screen screen = dos::Screen::forTerminal();
  batch::RealSubsystemInterface subsystems(lookup);
  try {
    return batch::runBatch(batch::commandTail(argc, argv), screen, std::cout, subsystems, record);
  } catch (const std::exception& failure) {
    screen.showCursor();
    // Not one of the run's own conditions, but a run still ends with 0.
    std::cerr << "kelpra: " << failure.what() << '\n';
    return 0;
  }
}

}  // namespace

int main(int argc, char** argv) {
  dos::prepareProcess();
  const std::string_view first = argc > 1 ? argv[1] : "";
  if (argc == 2 && first == "--help") {
    std::cout << batch::helpText;
    return 0;
  }
  if (argc == 2 && first == "--version") {
    std::cout << batch::versionText;
    return 0;
  }
  // The run's one lookup, handed to every service that looks a name up.
  dos::EntryLookup lookup;
  const int status = first == "--check"
                         ? batch::runPreflight(lookup, batch::commandTail(argc - 1, argv + 1),
                                               std::cout, std::cerr)
                         : run(lookup, argc, argv);
  // The lock, the room and the files are let go by now.
  lookup.releaseWatches();
  return status;
}
