#include "dos/terminal_text.h"

#include "dos/cp437.h"
#include "dos/environment.h"
#include "dos/text.h"

namespace dos {
namespace {

// The first of LC_ALL, LC_CTYPE and LANG that is set decides.
bool localeIsUtf8() {
  std::string locale = environmentValue("LC_ALL");
  if (locale.empty()) locale = environmentValue("LC_CTYPE");
  if (locale.empty()) locale = environmentValue("LANG");
  const std::string upper = upperCase(locale);
  return upper.find("UTF-8") != std::string::npos || upper.find("UTF8") != std::string::npos;
}

}  // namespace

std::string textForTerminal(std::string_view cp437) {
  const bool utf8 = localeIsUtf8();
  std::string shown;
  shown.reserve(cp437.size());
  for (const char c : cp437) {
    const auto byte = static_cast<unsigned char>(c);
    if (utf8) {
      shown += cp437Glyph(byte);
    } else {
      shown += (byte >= 0x20 && byte < 0x7F) ? c : '?';
    }
  }
  return shown;
}

}  // namespace dos
