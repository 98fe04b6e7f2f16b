#include "upload/file_list_names.h"

#include <string>

#include "dos/file.h"

namespace upload {
namespace {

// Follows the lines of a list one byte at a time, across chunks.
class NameAtLineStart {
 public:
  explicit NameAtLineStart(std::string_view name) : name_(name) {}

  // False once the data has ended or the name was found.
  bool take(std::string_view bytes) {
    for (const char c : bytes) {
      if (c == '\x1a') return false;
      if (c == '\r' || c == '\n') {
        found_ = found_ || (possible_ && matched_ == name_.size());
        possible_ = true;
        matched_ = 0;
      } else if (possible_) {
        if (matched_ == name_.size()) {
          // A blank, or the "%" that begins a size of 10,000,000 bytes or
          // more, which may stand right after a name filling the columns
          // before it.
          found_ = found_ || c == ' ' || c == '%';
          possible_ = false;
        } else if (c == name_[matched_]) {
          ++matched_;
        } else {
          possible_ = false;
        }
      }
      if (found_) return false;
    }
    return true;
  }
  // At the end of the data: a last line without its end counts too.
  bool found() const { return found_ || (possible_ && matched_ == name_.size()); }

 private:
  std::string_view name_;
  std::size_t matched_ = 0;
  bool possible_ = true;  // the line so far is a beginning of the name
  bool found_ = false;
};

}  // namespace

bool fileListNamesArchive(dos::EntryLookup& lookup, const Settings& settings,
                          std::string_view archiveName) {
  if (archiveName.empty()) return false;
  dos::File list;
  if (dos::openForReading(lookup, settings.fileListPath, list) != 0) return false;
  NameAtLineStart lines(archiveName);
  std::string chunk(65536, '\0');
  std::size_t got = 0;
  while (dos::readFile(list, chunk.data(), chunk.size(), got) == 0 && got > 0) {
    if (!lines.take(std::string_view(chunk.data(), got)) || got < chunk.size()) break;
  }
  return lines.found();
}

}  // namespace upload
