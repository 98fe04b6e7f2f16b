#include "batch/preflight_report.h"

#include "dos/terminal_text.h"

namespace batch {

std::string quoted(std::string_view cp437) { return "\"" + dos::textForTerminal(cp437) + "\""; }

}  // namespace batch
