#pragma once
// CP437 text shown in the character set of the user's terminal, as the
// locale names it: UTF-8 gets each byte's PC glyph; any other set gets the
// printable ASCII bytes and "?" for the rest. No byte is ever sent as a
// control byte.

#include <string>
#include <string_view>

namespace dos {

std::string textForTerminal(std::string_view cp437);

// Whether standard output is a terminal, where control bytes would act.
bool standardOutputIsTerminal();

// Whether the user's locale renders UTF-8: the locale's own character set
// where the C library knows the locale, else the first of LC_ALL, LC_CTYPE
// and LANG that is set.
bool localeIsUtf8();

}  // namespace dos
