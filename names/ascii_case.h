#pragma once
// ASCII letter case, the one folding of names and texts: a-z against A-Z,
// every other byte (0x80 and up included) as it is. The name index folds
// with it, and the text services upper-case with it.

#include <string>
#include <string_view>

namespace dos {

inline char upperCaseByte(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

inline bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

inline std::string upperCase(std::string_view text) {
  std::string result(text);
  for (char& c : result) c = upperCaseByte(c);
  return result;
}

}  // namespace dos
