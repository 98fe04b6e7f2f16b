/*
 * Reads the process's own environment block in place and sets how it takes the file size signal.
 */
#include "dos/environment.h"

#include <csignal>

extern char** environ;

namespace dos {
namespace {

// Whether the entry "NAME=value" is the variable `name`.
bool entryNames(std::string_view entry, std::string_view name) {
  // The size test must precede the index, which an entry equal to the name would overrun; the =
  // keeps PATH from matching PATHEXT=x.
  return entry.starts_with(name) && entry.size() > name.size() && entry[name.size()] == '=';
}

}  // namespace

std::string environmentValue(std::string_view name) {
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    if (entryNames(text, name)) return std::string(text.substr(name.size() + 1));
  }
  return "";
}

char** environmentBlock() { return environ; }

void prepareProcess() { std::signal(SIGXFSZ, SIG_IGN); }

}  // namespace dos
