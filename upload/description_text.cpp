#include "upload/description_text.h"

#include <algorithm>

#include "dos/text.h"

namespace upload {
namespace {

constexpr char cr = '\r';
constexpr char lf = '\n';
constexpr char endOfData = '\x1a';

}  // namespace

std::size_t descriptionLineCount(std::string_view bytes) {
  if (bytes.empty()) return 0;
  std::size_t count = static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), cr));
  const std::size_t beforeLfs = bytes.find_last_not_of(lf);
  if (beforeLfs == std::string_view::npos || bytes[beforeLfs] != cr) ++count;
  return count;
}

DescriptionLines descriptionLinesOf(std::string_view bytes) {
  const std::size_t count = descriptionLineCount(bytes);
  const std::size_t dataEnd = std::min(bytes.find(endOfData), bytes.size());
  const std::string_view data = bytes.substr(0, dataEnd);

  DescriptionLines lines;
  lines.reserve(count);
  std::size_t next = 0;
  bool ended = false;
  while (lines.size() < count) {
    if (ended) {
      lines.emplace_back();
      continue;
    }
    const std::size_t lineEnd = std::min(data.find(cr, next), data.size());
    lines.push_back(dos::trimTrailingBlanks(data.substr(next, lineEnd - next)));
    if (lineEnd == data.size()) {
      ended = true;
    } else {
      next = lineEnd + 1;
      if (next < data.size() && data[next] == lf) ++next;
    }
  }
  return lines;
}

}  // namespace upload
