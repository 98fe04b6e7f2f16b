/*
 * Holds the two fixed answers as compile-time text, each already ending in a newline, so a caller
 * can write it out as it stands.
 */
#pragma once
// The answers to --help and --version.

#include <string_view>

namespace batch {

// The number here is separate from the one in the status screen's programTitle, so a version
// change has to touch both.
inline constexpr std::string_view versionText = "kelpra (KELPRA) 1.0\n";

// Adjacent literals join into one string with nothing between them, so each line carries its own
// \n. The text states behaviour kept elsewhere, such as the 13 CR LF lines readConfigLines takes;
// a change there needs the same change here.
inline constexpr std::string_view helpText =
    "Usage: kelpra CONFIG\n"
    "       kelpra --check CONFIG\n"
    "       kelpra --help | --version\n"
    "\n"
    "Processes the *.zip uploads of the current directory: each one with a\n"
    "FILE_ID.DIZ member gets an entry in the file list and is moved into the\n"
    "upload directory, any other one into the failed directory. CONFIG is the\n"
    "configuration file (13 lines, CR LF); the whole rest of the command line\n"
    "is its name. A record of the run goes to standard error when that is not\n"
    "the terminal the status screen is drawn on. One run at a time works in a\n"
    "directory; a second one ends at once. The exit status is always 0.\n"
    "\n"
    "  --check CONFIG  say what each configuration line means, what is wrong\n"
    "                  with it, and what a run would do with each upload; change\n"
    "                  nothing. Exit 1 when a run would stop, send a described\n"
    "                  upload to the failed directory or leave one waiting, 2 on\n"
    "                  wrong usage. Run as root, it judges the board as the owner\n"
    "                  of the current directory would find it.\n"
    "  --help          show this help and exit\n"
    "  --version       show the version and exit\n"
    "\n"
    "Name CONFIG by an absolute path outside the incoming directory: the name is\n"
    "looked up in the current directory first, where an uploader could have\n"
    "placed a file of that name.\n";

}  // namespace batch
