/*
 * Converts CP437 bytes into text the user's terminal can show. The locale is asked once per
 * conversion, and its answer decides for the whole text between glyphs and plain ASCII.
 */
#include "dos/terminal_text.h"

#include <langinfo.h>
#include <unistd.h>

#include <clocale>
#include <cstring>

#include "dos/cp437.h"
#include "dos/environment.h"
#include "dos/text.h"

namespace dos {

bool standardOutputIsTerminal() { return ::isatty(STDOUT_FILENO) == 1; }

bool localeIsUtf8() {
  // nl_langinfo describes the locale in force, so the environment's must be adopted first; this
  // changes LC_CTYPE for the whole process. Null means the C library does not know that locale,
  // and its name is examined instead.
  if (std::setlocale(LC_CTYPE, "") != nullptr) {
    const char* codeset = ::nl_langinfo(CODESET);
    return codeset != nullptr &&
           (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
  }
  std::string locale = environmentValue("LC_ALL");
  if (locale.empty()) locale = environmentValue("LC_CTYPE");
  if (locale.empty()) locale = environmentValue("LANG");
  const std::string upper = upperCase(locale);
  return upper.find("UTF-8") != std::string::npos || upper.find("UTF8") != std::string::npos;
}

std::string textForTerminal(std::string_view cp437) {
  const bool utf8 = localeIsUtf8();
  std::string shown;
  shown.reserve(cp437.size());
  for (const char c : cp437) {
    const auto byte = static_cast<unsigned char>(c);
    if (utf8) {
      shown += cp437Glyph(byte);
    } else {
      // 0x7F is DEL, a control byte, so the range stops before it.
      shown += (byte >= 0x20 && byte < 0x7F) ? c : '?';
    }
  }
  return shown;
}

}  // namespace dos
