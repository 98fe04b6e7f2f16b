#include "upload/entry_lines.h"

#include <algorithm>

#include "dos/text.h"

namespace upload {

void placeText(std::string& line, int column, std::string_view text) {
  if (column < 1 || column > entryLineWidth) return;
  const std::size_t start = static_cast<std::size_t>(column - 1);
  const std::size_t room = static_cast<std::size_t>(entryLineWidth) - start;
  line.replace(start, std::min(room, text.size()), text.substr(0, room));
}

std::string sizeField(uint32_t size) {
  constexpr uint32_t sevenDigits = 10'000'000;
  if (size >= sevenDigits) {
    std::string digits = std::to_string(size % sevenDigits);
    return "%" + std::string(7 - digits.size(), '0') + digits;
  }
  std::string digits = std::to_string(size);
  return std::string(8 - digits.size(), ' ') + digits;
}

std::vector<std::string> buildEntryLines(const Settings& settings, std::string_view archiveName,
                                         uint32_t size, std::string_view entryDate,
                                         const DescriptionLines& descriptionLines) {
  std::vector<std::string> lines(descriptionLines.size(), std::string(entryLineWidth, ' '));
  for (std::size_t k = 0; k < lines.size(); ++k) {
    std::string& line = lines[k];
    if (k == 0) {
      placeText(line, 1, archiveName);
      placeText(line, settings.sizeColumn, sizeField(size));
      placeText(line, settings.dateColumn, entryDate);
    } else if (settings.markColumn != 0) {
      placeText(line, settings.markColumn, "|");
    }
    placeText(line, settings.descriptionColumn, descriptionLines[k]);
  }
  return lines;
}

std::string entryText(const std::vector<std::string>& entryLines) {
  std::string text;
  text.reserve(entryLines.size() * (entryLineWidth + 2));
  for (const std::string& line : entryLines) {
    text += dos::trimTrailingBlanks(line);
    text += "\r\n";
  }
  return text;
}

}  // namespace upload
