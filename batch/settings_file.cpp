#include "batch/settings_file.h"

#include <cstdint>

#include "dos/directory.h"
#include "dos/file.h"
#include "dos/text.h"
#include "types/error_code.h"

namespace batch {
namespace {

// An optional sign and the digits up to the first other byte, kept to its
// low 16 bits; 0 when the line has no leading digits.
int16_t numberOf(std::string_view text) {
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  uint16_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    value = static_cast<uint16_t>(value * 10u + static_cast<unsigned>(text[i] - '0'));
  if (negative) value = static_cast<uint16_t>(0u - value);
  return static_cast<int16_t>(value);
}

// The same, with 0 replaced by the line's default column.
int16_t columnOf(std::string_view text, int16_t fallback) {
  const int16_t value = numberOf(text);
  return value == 0 ? fallback : value;
}

void createFileListIfMissing(dos::EntryLookup& lookup, std::string_view fileListPath) {
  if (dos::fileExistsBySearch(lookup, fileListPath)) return;
  // The search sees only names DOS could hold, and a list may appear at any
  // moment: the create is exclusive, so it never empties an existing list.
  dos::File file;
  if (dos::createNewFile(lookup, fileListPath, file) != 0) return;
  dos::closeFile(file);
  dos::flushDirectoryOf(lookup, fileListPath);
}

}  // namespace

ConfigLines readConfigLines(dos::EntryLookup& lookup, std::string_view configName) {
  dos::TextReader config(lookup, configName);
  ConfigLines lines;
  for (std::size_t i = 1; i < lines.size(); ++i) lines[i] = dos::trimBlanks(config.readLine());
  return lines;
}

Settings settingsFrom(const ConfigLines& lines) {
  Settings settings;
  settings.fileListPath = lines[3];
  settings.uploadDir = lines[4];
  settings.failedDir = lines[5];
  // Line 6 names PKZIP's directory: "\" unless it ends in one, then the program.
  settings.pkzipPath = lines[6];
  if (settings.pkzipPath.back() != '\\') settings.pkzipPath += '\\';
  settings.pkzipPath += "PKZIP.EXE";
  settings.pkzipForm = lines[7];
  settings.sizeColumn = columnOf(lines[9], 14);
  settings.dateColumn = columnOf(lines[10], 24);
  settings.markColumn = numberOf(lines[11]);
  settings.descriptionColumn = columnOf(lines[12], 34);
  settings.useTodaysDate = lines[13] == "T";
  return settings;
}

Settings loadSettings(dos::EntryLookup& lookup, std::string_view configName, bool createFileList) {
  const ConfigLines lines = readConfigLines(lookup, configName);
  if (lines[3].empty()) fatalError(errors::noFileListPath);
  if (createFileList) createFileListIfMissing(lookup, lines[3]);
  if (lines[6].empty()) fatalError(errors::noPkzipPath);
  return settingsFrom(lines);
}

}  // namespace batch
