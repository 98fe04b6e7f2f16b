// kelpra-list ARCHIVE [PATTERN]: the names the catalogue walk yields for PATTERN
// (default "*.*"), one per line in archive order, exactly as the walk gives
// them. Exit 0 when the archive opened on a member, 1 when it did not (with
// the walk status on standard error), 2 on wrong usage.
//
// The walk runs on openArchive and nextMember, not on countMembers, so an
// archive is listed whole whatever its number of members. A walk that
// stopped short of the archive's end (a cut file, damaged bytes) says where
// on standard error, as the batch's record does: members may lie beyond.
//
// A name is outside input: on a terminal its control bytes would act (a
// stored "ESC ] 0 ;" retitles the window), so there each is shown as a
// backslash and three octal digits, as `ls -b` does. To a pipe or a file
// the names go byte for byte. The archive's own name, in a message on
// standard error, is shown by the same rule for that stream.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "archives/catalogue.h"
#include "archives/formats.h"
#include "archives/walk_end.h"
#include "dos/file.h"
#include "dos/terminal_text.h"
#include "dos/text.h"
#include "names/entry_lookup.h"

namespace {

constexpr int exitListed = 0;
constexpr int exitNotListed = 1;
constexpr int exitUsage = 2;
constexpr std::size_t flushSize = 64 * 1024;

const char* describe(archives::WalkStatus status, std::string_view archive,
                     const archives::Catalogue& catalogue) {
  using namespace archives;
  switch (status) {
    case walkStatus::noMember:
      if (typeFromName(dos::upperCase(archive)) == ArchiveType::none && !catalogue.isOpen()) {
        return "no known archive type";
      }
      return "not an archive of its type, or no member matches PATTERN";
    case walkStatus::notOpen:
      return "first directory entry lies beyond the end of the file";
    case dos::codes::fileNotFound:
      return "file not found";
    case dos::codes::pathNotFound:
      return "path not found";
    case dos::codes::tooManyOpenFiles:
      return "too many open files";
    case dos::codes::accessDenied:
      return "access denied";
    case dos::codes::sharingViolation:
      return "sharing violation";
    default:
      return "system error";
  }
}

enum class Rendering { exact, terminal, utf8Terminal };

Rendering renderingFor(bool terminal) {
  if (!terminal) return Rendering::exact;
  return dos::localeIsUtf8() ? Rendering::utf8Terminal : Rendering::terminal;
}

void appendEscaped(std::string& out, uint8_t byte) {
  out += '\\';
  out += static_cast<char>('0' + (byte >> 6));
  out += static_cast<char>('0' + ((byte >> 3) & 7));
  out += static_cast<char>('0' + (byte & 7));
}

// To a pipe or a file, the name as it is. On a terminal, escaped: bytes
// below 0x20 and 0x7F always; the C1 controls as the terminal would take
// them: the bytes 0x80-0x9F on an 8-bit terminal, and on a UTF-8 one the
// characters U+0080-U+009F (0xC2 0x80-0x9F) and any lone 0x80-0x9F.
void appendName(std::string& out, std::string_view name, Rendering rendering) {
  if (rendering == Rendering::exact) {
    out.append(name);
    return;
  }
  const auto* bytes = reinterpret_cast<const uint8_t*>(name.data());
  const std::size_t size = name.size();
  for (std::size_t i = 0; i < size; ++i) {
    const uint8_t byte = bytes[i];
    // The length of a well-formed UTF-8 sequence at i, 0 when none.
    std::size_t length = rendering == Rendering::terminal ? 0
                         : byte >= 0xC2 && byte <= 0xDF   ? 2
                         : byte >= 0xE0 && byte <= 0xEF   ? 3
                         : byte >= 0xF0 && byte <= 0xF4   ? 4
                                                          : 0;
    if (length > size - i) length = 0;
    for (std::size_t k = 1; k < length; ++k) {
      if ((bytes[i + k] & 0xC0) != 0x80) length = 0;
    }
    if (length == 2 && byte == 0xC2 && bytes[i + 1] <= 0x9F) {
      appendEscaped(out, byte);
      appendEscaped(out, bytes[++i]);
    } else if (length != 0) {
      out.append(name.substr(i, length));
      i += length - 1;
    } else if (byte < 0x20 || (byte >= 0x7F && byte <= 0x9F)) {
      appendEscaped(out, byte);
    } else {
      out += static_cast<char>(byte);
    }
  }
}

// A line on standard error about the archive, its name shown by the rule
// for that stream.
void complain(std::string_view archive, const std::string& text) {
  std::string shown;
  appendName(shown, archive, renderingFor(::isatty(STDERR_FILENO) == 1));
  std::fprintf(stderr, "kelpra-list: %s: %s\n", shown.c_str(), text.c_str());
}

void tellWhereTheWalkStopped(std::string_view archive, const archives::Catalogue& catalogue) {
  const std::string text = archives::walkEndText(catalogue.walkEnd());
  if (!text.empty()) complain(archive, text);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fputs("usage: kelpra-list ARCHIVE [PATTERN]\n", stderr);
    return exitUsage;
  }
  const std::string_view archive = argv[1];
  const std::string_view pattern = argc == 3 ? argv[2] : "*.*";

  dos::EntryLookup lookup;
  archives::DosFiles files(lookup);
  archives::Catalogue catalogue(files);
  archives::WalkStatus status = 0;
  catalogue.openArchive(archive, pattern, status);
  if (status != archives::walkStatus::onMember) {
    complain(archive, "walk status " + std::to_string(status) + " (" +
                          describe(status, archive, catalogue) + ")");
    tellWhereTheWalkStopped(archive, catalogue);
    catalogue.closeArchive();
    return exitNotListed;
  }

  const Rendering rendering = renderingFor(dos::standardOutputIsTerminal());
  std::string out;
  out.reserve(flushSize + 64);
  while (status == archives::walkStatus::onMember) {
    appendName(out, catalogue.memberName().name, rendering);
    out += '\n';
    if (out.size() >= flushSize) {
      std::fwrite(out.data(), 1, out.size(), stdout);
      out.clear();
    }
    catalogue.nextMember(status);
  }
  catalogue.closeArchive();
  std::fwrite(out.data(), 1, out.size(), stdout);
  // The names first, then the note after them, on a terminal too.
  const bool written = std::fflush(stdout) == 0;
  tellWhereTheWalkStopped(archive, catalogue);
  return written ? exitListed : exitNotListed;
}
