#pragma once
// The lines of a description file's bytes.
//
// A line ends at a CR, at an LF, or at a CR LF pair (one line end). The
// number of lines is the number of line ends, plus one when the bytes are not
// empty and the last is neither CR nor LF; 0x1A plays no part in that count.
// 0x1A ends the data: the line it stands in ends there, and every line after
// it is empty. Each line loses its trailing blanks and NUL bytes.

#include <string>
#include <string_view>

#include "types/description_lines.h"

namespace upload {

// Reads the bytes as they come, in pieces of any size, so that a description
// is never held twice.
class DescriptionReader {
 public:
  void take(std::string_view bytes);
  // The lines of all the bytes taken; the last call on a reader.
  DescriptionLines finish();

 private:
  void endLine();

  DescriptionLines lines_;
  std::string line_;
  bool afterCr_ = false;
  bool afterLineEnd_ = true;  // nothing taken yet, or the last byte ended a line
  bool dataEnded_ = false;
};

}  // namespace upload
