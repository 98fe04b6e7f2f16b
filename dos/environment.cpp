#include "dos/environment.h"

#include <csignal>
#include <cstring>

extern char** environ;

namespace dos {

std::string environmentValue(std::string_view name) {
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    std::string_view text(*entry);
    if (text.size() > name.size() && text.substr(0, name.size()) == name &&
        text[name.size()] == '=')
      return std::string(text.substr(name.size() + 1));
  }
  return "";
}

char** environmentBlock() { return environ; }

void prepareProcess() { std::signal(SIGXFSZ, SIG_IGN); }

}  // namespace dos
