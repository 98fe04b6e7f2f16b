#include "batch/settings_file.h"

#include <cstdint>

#include "dos/directory.h"
#include "dos/file.h"
#include "dos/text.h"
#include "types/error_code.h"

namespace batch {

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

int16_t columnOf(std::string_view text, int16_t fallback) {
  const int16_t value = numberOf(text);
  return value == 0 ? fallback : value;
}

std::string completedPkzipPath(std::string_view line6) {
  std::string path(line6);
  if (path.empty() || path.back() != '\\') path += '\\';
  return path + "PKZIP.EXE";
}

void createFileListIfMissing(std::string_view fileListPath) {
  if (dos::fileExistsBySearch(fileListPath)) return;
  // The search sees only names DOS could hold, and a list may appear at any
  // moment: the create is exclusive, so it never empties an existing list.
  dos::File file;
  if (dos::createNewFile(fileListPath, file) != 0) return;
  dos::closeFile(file);
  dos::flushDirectoryOf(fileListPath);
}

Settings loadSettings(std::string_view configName, const FileListCreation& createFileList) {
  dos::TextReader config(configName);
  auto nextLine = [&config] { return dos::trimBlanks(config.readLine()); };

  Settings settings;
  nextLine();
  nextLine();
  settings.fileListPath = nextLine();
  if (settings.fileListPath.empty()) fatalError(errors::noFileListPath);
  createFileList(settings.fileListPath);
  settings.uploadDir = nextLine();
  settings.failedDir = nextLine();
  settings.pkzipPath = nextLine();
  if (settings.pkzipPath.empty()) fatalError(errors::noPkzipPath);
  settings.pkzipPath = completedPkzipPath(settings.pkzipPath);
  settings.pkzipForm = nextLine();
  nextLine();
  settings.sizeColumn = columnOf(nextLine(), 14);
  settings.dateColumn = columnOf(nextLine(), 24);
  settings.markColumn = numberOf(nextLine());
  settings.descriptionColumn = columnOf(nextLine(), 34);
  settings.useTodaysDate = nextLine() == "T";
  config.close();
  return settings;
}

}  // namespace batch
