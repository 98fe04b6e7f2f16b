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

std::vector<char*> environmentWith(std::string_view name, std::string_view value,
                                   std::string& storage) {
  std::vector<char*> block;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text(*entry);
    const bool same = text.size() > name.size() && text.substr(0, name.size()) == name &&
                      text[name.size()] == '=';
    if (!same) block.push_back(*entry);
  }
  if (!value.empty()) {
    storage.assign(name).append("=").append(value);
    block.push_back(storage.data());
  }
  block.push_back(nullptr);
  return block;
}

void prepareProcess() { std::signal(SIGXFSZ, SIG_IGN); }

}  // namespace dos
