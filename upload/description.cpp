#include "upload/description.h"

#include <string>

#include "dos/directory.h"
#include "dos/exec.h"
#include "dos/file.h"
#include "upload/description_text.h"

namespace upload {
namespace {

constexpr std::string_view descriptionFile = "FILE_ID.DIZ";

// PKZIP's own results do not matter: only the file left behind decides.
void runPkzip(const Settings& settings, std::string_view archiveName) {
  const std::string name(archiveName);
  if (settings.pkzipForm == "2") {
    dos::runProgram(settings.pkzipPath, " -#E " + name + " " + std::string(descriptionFile));
  } else {
    dos::runCommandLine(settings.pkzipPath + " -E " + name + " " + std::string(descriptionFile) +
                        " > NUL");
  }
}

}  // namespace

std::optional<DescriptionLines> extractDescription(const Settings& settings,
                                                   std::string_view archiveName) {
  dos::runCommandLine("PKUNZIP -e " + std::string(archiveName) + " " +
                      std::string(descriptionFile) + " > NUL");
  runPkzip(settings, archiveName);

  if (!dos::fileExistsBySearch(descriptionFile)) return std::nullopt;

  // One read serves both the line count and the lines; a file that cannot
  // be read gives no lines, and is still a description.
  std::string bytes;
  dos::readWholeFile(descriptionFile, bytes);
  DescriptionLines lines = descriptionLinesOf(bytes);
  dos::deleteFile(descriptionFile);
  return lines;
}

}  // namespace upload
