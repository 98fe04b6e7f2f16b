/*
 * Renders CP437 text, DOS paths and host paths for the report's lines.
 */
#include "batch/preflight_report.h"

#include "dos/terminal_text.h"
#include "guards/path_facts.h"

namespace batch {

std::string quoted(std::string_view cp437) { return "\"" + dos::textForTerminal(cp437) + "\""; }

std::string shown(dos::EntryLookup& lookup, std::string_view dosPath) {
  return quoted(dosPath) + " (" + dos::textForTerminal(dos::pathFacts(lookup, dosPath).hostPath) +
         ")";
}

std::string shellWord(std::string_view hostPath) {
  const std::string text = dos::textForTerminal(hostPath);
  // Empty text does not count as plain: it becomes '' and stays a word of the command.
  const bool plain = !text.empty() && text.find_first_not_of(
                                          "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                          "0123456789/._-+,:@%=") == std::string::npos;
  if (plain) return text;
  std::string quoted = "'";
  // Single quotes allow no escape inside them, so each quote closes the string, adds \' and
  // reopens it: it's becomes 'it'\''s'.
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace batch
