#include "upload/description.h"

#include <string>

#include "dos/exec.h"
#include "dos/file.h"
#include "dos/path.h"
#include "upload/description_text.h"

namespace upload {
namespace {

// PKUNZIP -e ARCHIVE FILE_ID.DIZ > NUL, in the room, emptied first. -1 when
// PKUNZIP is not found or the archive has no host path.
int extractIntoRoom(const std::string& archive, dos::WorkRoom& room) {
  room.clear();
  if (archive.empty()) return -1;
  return dos::runProgramWith({.program = "PKUNZIP",
                              .arguments = {"-e", archive, std::string(descriptionFileName)},
                              .outputToNull = true,
                              .workingDirectory = room.hostPath()});
}

// PKZIP's own results do not matter: only the file left behind decides. A
// PKZIP in the current directory came with the uploads and is never run.
void runPkzip(const Settings& settings, const std::string& archive, dos::WorkRoom& room) {
  if (archive.empty()) return;
  const dos::ProgramFound pkzip = dos::locateProgram(settings.pkzipPath);
  if (pkzip.hostPath.empty() || pkzip.inCurrentDirectory) return;
  const bool direct = settings.pkzipForm == "2";
  dos::runProgramWith(
      {.program = pkzip.hostPath,
       .located = true,
       .arguments = {direct ? "-#E" : "-E", archive, std::string(descriptionFileName)},
       .outputToNull = !direct,
       .workingDirectory = room.hostPath()});
}

// Reads the room's FILE_ID.DIZ a chunk at a time; one that cannot be read
// through gives the lines read so far, and is still a description.
std::optional<DescriptionLines> takeDescription(dos::WorkRoom& room, int pkunzipStatus,
                                                ExtractionReport& report) {
  report = ExtractionReport{};
  dos::File file;
  if (room.openForReading(descriptionFileName, file) != 0) {
    room.clear();
    if (pkunzipStatus < 0)
      report.note = ExtractionNote::pkunzipNotFound;
    else if (pkunzipStatus != 0)
      report = {ExtractionNote::pkunzipFailed, pkunzipStatus};
    else
      report.note = ExtractionNote::notExtracted;
    return std::nullopt;
  }
  DescriptionReader reader;
  std::string chunk(65536, '\0');
  std::size_t got = 0;
  while (dos::readFile(file, chunk.data(), chunk.size(), got) == 0 && got > 0)
    reader.take(std::string_view(chunk.data(), got));
  dos::closeFile(file);
  room.clear();
  return reader.finish();
}

}  // namespace

std::optional<DescriptionLines> extractDescription(const Settings& settings,
                                                   std::string_view archiveName,
                                                   dos::WorkRoom& room, ExtractionReport& report) {
  const std::string archive = dos::absoluteHostPath(archiveName);
  const int pkunzipStatus = extractIntoRoom(archive, room);
  runPkzip(settings, archive, room);
  return takeDescription(room, pkunzipStatus, report);
}

std::optional<DescriptionLines> lookAtDescription(std::string_view archiveName, dos::WorkRoom& room,
                                                  ExtractionReport& report) {
  return takeDescription(room, extractIntoRoom(dos::absoluteHostPath(archiveName), room), report);
}

}  // namespace upload
