#pragma once
// The lines of one file-list entry, built without touching any file.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "types/description_lines.h"
#include "types/settings.h"

namespace upload {

inline constexpr int entryLineWidth = 78;

// Places `text` on `line` (78 blanks) from 1-based `column`, cut at column
// 78; a column outside 1..78 places nothing.
void placeText(std::string& line, int column, std::string_view text);

// Eight characters: the size right-aligned; from 10,000,000 on "%" and the
// last seven digits.
std::string sizeField(uint32_t size);

// What the first line of an entry carries besides its description line.
struct EntryHead {
  std::string archiveName;
  uint32_t size = 0;
  std::string entryDate;
};

// Line `index` (from 0) of an entry, 78 columns: name, size and date on the
// first, the mark (when `markColumn` is not 0) on the others, the
// description line over everything else.
std::string buildEntryLine(const Settings& settings, const EntryHead& head, std::size_t index,
                           std::string_view descriptionLine);

// One 78-column line per description line, as buildEntryLine makes them.
std::vector<std::string> buildEntryLines(const Settings& settings, std::string_view archiveName,
                                         uint32_t size, std::string_view entryDate,
                                         const DescriptionLines& descriptionLines);

// One line as appended to the file list: without its trailing blanks and
// NUL, then CR LF.
std::string entryLineText(std::string_view entryLine);

}  // namespace upload
