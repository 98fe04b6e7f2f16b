/*
 * Splits bytes into trimmed lines one byte at a time, keeping all its state in the reader, so a
 * line or a CR LF pair may straddle two calls.
 */
#include "upload/description_text.h"

#include <utility>

#include "dos/text.h"

namespace upload {
namespace {

constexpr char cr = '\r';
constexpr char lf = '\n';
constexpr char endOfData = '\x1a';

}  // namespace

void DescriptionReader::take(std::string_view bytes) {
  for (const char byte : bytes) {
    if (byte == lf && afterCr_) {
      afterCr_ = false;
      continue;
    }
    afterCr_ = byte == cr;
    afterLineEnd_ = byte == cr || byte == lf;
    if (afterLineEnd_) {
      endLine();
    } else if (byte == endOfData) {
      // afterLineEnd_ is already false here, so a lone 0x1A still gives one empty line at
      // finish().
      dataEnded_ = true;
    } else if (!dataEnded_) {
      line_ += byte;
    }
  }
}

void DescriptionReader::endLine() {
  lines_.append(dos::trimTrailingBlanks(line_));
  line_.clear();
}

DescriptionLines DescriptionReader::finish() {
  if (!afterLineEnd_) endLine();
  return std::move(lines_);
}

}  // namespace upload
