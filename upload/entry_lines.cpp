/*
 * Lays out a file-list entry as fixed-width lines by writing fields over a row of blanks, so a
 * later field covers an earlier one. The lines keep their full width until entryLineText trims
 * them and adds the line end.
 */
#include "upload/entry_lines.h"

#include <algorithm>
#include <cstdio>

#include "dos/text.h"

namespace upload {

void placeText(std::string& line, int column, std::string_view text) {
  // Checked before the cast: column 0 would become a huge unsigned start, and replace would throw.
  if (column < 1 || column > entryLineWidth) return;
  const std::size_t start = static_cast<std::size_t>(column - 1);
  const std::size_t room = static_cast<std::size_t>(entryLineWidth) - start;
  // Replaces as many characters as it inserts, so the line keeps its width: at column 77 `room` is
  // 2 and "abc" goes in as "ab".
  line.replace(start, std::min(room, text.size()), text.substr(0, room));
}

std::string sizeField(uint32_t size) {
  constexpr uint32_t sevenDigits = 10'000'000;
  char field[16];
  // The zero padding keeps the width at eight: 10,000,000 leaves remainder 0 and gives "%0000000".
  if (size >= sevenDigits)
    std::snprintf(field, sizeof field, "%%%07u", static_cast<unsigned>(size % sevenDigits));
  else
    std::snprintf(field, sizeof field, "%8u", static_cast<unsigned>(size));
  return field;
}

std::string buildEntryLine(const Settings& settings, const EntryHead& head, std::size_t index,
                           std::string_view descriptionLine) {
  std::string line(entryLineWidth, ' ');
  if (index == 0) {
    placeText(line, 1, head.archiveName);
    placeText(line, settings.sizeColumn, sizeField(head.size));
    placeText(line, settings.dateColumn, head.entryDate);
  } else if (settings.markColumn != 0) {
    placeText(line, settings.markColumn, "|");
  }
  placeText(line, settings.descriptionColumn, descriptionLine);
  return line;
}

std::vector<std::string> buildEntryLines(const Settings& settings, std::string_view archiveName,
                                         uint32_t size, std::string_view entryDate,
                                         const DescriptionLines& descriptionLines) {
  const EntryHead head{std::string(archiveName), size, std::string(entryDate)};
  std::vector<std::string> lines;
  lines.reserve(descriptionLines.size());
  // lines.size() before the push is the index, so the first line alone gets the head.
  for (std::string_view descriptionLine : descriptionLines)
    lines.push_back(buildEntryLine(settings, head, lines.size(), descriptionLine));
  return lines;
}

std::string entryLineText(std::string_view entryLine) {
  std::string text = dos::trimTrailingBlanks(entryLine);
  text += "\r\n";
  return text;
}

}  // namespace upload
