/*
 * Builds the list of setup problems by checking the configuration's place, PKUNZIP and PKZIP in
 * turn; each check adds at most one note, so an empty list means that none of them applied.
 */
#include "batch/run_notes.h"

#include "batch/run_record.h"
#include "dos/current_directory.h"
#include "dos/exec.h"
#include "upload/description.h"

namespace batch {

std::vector<std::string> runNotes(dos::EntryLookup& lookup, const Settings& settings,
                                  std::string_view configPath) {
  std::vector<std::string> notes;
  // An empty path leaves no located file to judge, so the check of its place is skipped.
  if (!configPath.empty() && dos::fileLeadsIntoCurrentDirectory(lookup, configPath)) {
    notes.push_back("the configuration " + recordText(configPath) +
                    " was found in the current directory, where uploads arrive: an uploader "
                    "could have placed it; keep it elsewhere and name it by an absolute path");
  }
  if (dos::programLocation(lookup, "PKUNZIP").empty()) {
    notes.push_back(
        "PKUNZIP not found on PATH: every described upload goes to the failed directory");
  }
  // pkzipToRun gives the same empty answer in both cases, so the place of settings.pkzipPath
  // decides which message fits.
  if (upload::pkzipToRun(lookup, settings).empty()) {
    notes.push_back(
        dos::fileLeadsIntoCurrentDirectory(lookup, settings.pkzipPath)
            ? "PKZIP at line 6 (" + recordText(settings.pkzipPath) +
                  ") lies in the current directory, where uploads arrive: it is never run"
            : "PKZIP not found at line 6 (" + recordText(settings.pkzipPath) +
                  "): uploads are entered without it");
  }
  return notes;
}

}  // namespace batch
