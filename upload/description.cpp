#include "upload/description.h"

#include <string>

#include "dos/current_directory.h"
#include "dos/directory.h"
#include "dos/entry_probe.h"
#include "dos/exec.h"
#include "dos/file.h"
#include "upload/description_text.h"

namespace upload {
namespace {

// PKZIP's own results do not matter: only the file left behind decides. A
// PKZIP in the current directory came with the uploads and is never run.
void runPkzip(const Settings& settings, std::string_view archiveName) {
  if (dos::fileLeadsIntoCurrentDirectory(settings.pkzipPath)) return;
  const std::string name(archiveName);
  if (settings.pkzipForm == "2") {
    dos::runProgram(settings.pkzipPath, " -#E " + name + " " + std::string(descriptionFileName));
  } else {
    dos::runCommandLine(settings.pkzipPath + " -E " + name + " " +
                        std::string(descriptionFileName) + " > NUL");
  }
}

// Clears the name for this archive's own description: a FILE_ID.DIZ left by
// a killed run or planted by an uploader would otherwise be read as it.
// False when something of that name is still there.
// Usually nothing is there, and one read of the directory tells.
bool clearDescriptionName() {
  const auto found = dos::entriesNamedAnyCase(descriptionFileName);
  if (!found) return false;
  if (found->empty()) return true;
  // Each case variant (FILE_ID.DIZ, file_id.diz) by its own host name.
  for (const std::string& name : *found) dos::deleteFile(name);
  return !dos::entryNamedAnyCase(descriptionFileName);
}

ExtractionNote noteForMissing(int pkunzipStatus) {
  if (pkunzipStatus < 0) return ExtractionNote::pkunzipNotFound;
  if (pkunzipStatus != 0) return ExtractionNote::pkunzipFailed;
  return ExtractionNote::notExtracted;
}

// Reads the file a chunk at a time; one that cannot be read gives the lines
// read so far (none when it does not open), and is still a description.
DescriptionLines readDescription() {
  DescriptionReader reader;
  dos::File file;
  if (dos::openForReading(descriptionFileName, file) == 0) {
    std::string chunk(65536, '\0');
    std::size_t got = 0;
    while (dos::readFile(file, chunk.data(), chunk.size(), got) == 0 && got > 0)
      reader.take(std::string_view(chunk.data(), got));
    dos::closeFile(file);
  }
  return reader.finish();
}

}  // namespace

std::optional<DescriptionLines> extractDescription(const Settings& settings,
                                                   std::string_view archiveName,
                                                   ExtractionReport& report) {
  report = ExtractionReport{};
  // Neither program runs over a name in the way: PKZIP would add that file
  // to the upload.
  if (!clearDescriptionName()) {
    report.note = ExtractionNote::descriptionInTheWay;
    return std::nullopt;
  }
  // The name was just cleared, so PKUNZIP need not look for it under
  // another letter case.
  const int pkunzipStatus = dos::runCommandLine(
      "PKUNZIP -e " + std::string(archiveName) + " " + std::string(descriptionFileName) + " > NUL",
      descriptionFileName);
  runPkzip(settings, archiveName);

  if (!dos::fileExistsBySearch(descriptionFileName)) {
    report.note = noteForMissing(pkunzipStatus);
    if (report.note == ExtractionNote::pkunzipFailed) report.exitStatus = pkunzipStatus;
    return std::nullopt;
  }
  DescriptionLines lines = readDescription();
  dos::deleteFile(descriptionFileName);
  return lines;
}

}  // namespace upload
