/*
 * Turns CP437 text and DOS paths into quoted terminal text, so report lines show odd bytes alike.
 */
#include "batch/preflight_report.h"

#include "dos/path_facts.h"
#include "dos/terminal_text.h"

namespace batch {

std::string quoted(std::string_view cp437) { return "\"" + dos::textForTerminal(cp437) + "\""; }

std::string shown(std::string_view dosPath) {
  return quoted(dosPath) + " (" + dos::textForTerminal(dos::pathFacts(dosPath).hostPath) + ")";
}

}  // namespace batch
