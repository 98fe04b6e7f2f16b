#include "upload/description.h"

#include <string>
#include <utility>

#include "dos/current_directory.h"
#include "dos/exec.h"
#include "dos/file.h"
#include "dos/path.h"
#include "upload/description_text.h"

namespace upload {
namespace {

// Where the programs work and what they are given, the current directory
// asked of the host once for the upload.
struct Place {
  std::string archive;  // the archive's absolute host path; "" for none
  int room = -1;        // the room, open
  std::string here;     // this process's current directory
};

// PKUNZIP -e ARCHIVE FILE_ID.DIZ > NUL, in the room, found empty. -1 when
// PKUNZIP is not found or the archive has no host path.
int runPkunzip(dos::EntryLookup& lookup, const Place& place) {
  if (place.archive.empty()) return -1;
  return dos::runProgramWith(lookup,
                             {.program = "PKUNZIP",
                              .arguments = {"-e", place.archive, std::string(descriptionFileName)},
                              .outputToNull = true,
                              .currentDirectory = place.here,
                              .workingDirectory = place.room});
}

// PKZIP's own results do not matter: only the file left behind decides.
void runPkzip(dos::EntryLookup& lookup, const Settings& settings, const Place& place) {
  const std::string pkzip = place.archive.empty() ? "" : pkzipToRun(lookup, settings, place.here);
  if (pkzip.empty()) return;
  const bool direct = settings.pkzipForm == "2";
  dos::runProgramWith(lookup, {.program = pkzip,
                               .located = true,
                               .arguments = {direct ? "-#E" : "-E", place.archive,
                                             std::string(descriptionFileName)},
                               .outputToNull = !direct,
                               .currentDirectory = place.here,
                               .workingDirectory = place.room});
}

// The archive's place, the room readied for the programs.
Place placeFor(dos::EntryLookup& lookup, std::string_view archiveName, dos::WorkRoom& room) {
  Place place;
  place.here = dos::currentHostDirectory();
  place.archive = dos::absoluteFrom(place.here, dos::hostPath(lookup, archiveName));
  place.room = room.readyForProgram();
  return place;
}

// Takes the room's FILE_ID.DIZ out and reads it a chunk at a time; one that
// cannot be read through gives the lines read so far, and is still a
// description. The room is left empty.
std::optional<DescriptionLines> takeDescription(dos::WorkRoom& room, int pkunzipStatus,
                                                ExtractionReport& report) {
  report = ExtractionReport{};
  dos::File file;
  if (room.takeOut(descriptionFileName, file) != 0) {
    if (pkunzipStatus < 0) {
      report.note = ExtractionNote::pkunzipNotFound;
    } else if (pkunzipStatus == 0) {
      report.note = ExtractionNote::notExtracted;
    } else {
      // A room it could not write in is the host's fault, not the upload's.
      std::string problem = room.writeProblem();
      report = {problem.empty() ? ExtractionNote::pkunzipFailed : ExtractionNote::roomUnwritable,
                pkunzipStatus, std::move(problem)};
    }
    return std::nullopt;
  }
  DescriptionReader reader;
  std::string chunk(65536, '\0');
  std::size_t got = 0;
  // A chunk that comes back short ended at the end of the file.
  while (dos::readFile(file, chunk.data(), chunk.size(), got) == 0 && got > 0) {
    reader.take(std::string_view(chunk.data(), got));
    if (got < chunk.size()) break;
  }
  dos::closeFile(file);
  return reader.finish();
}

}  // namespace

std::string pkzipToRun(dos::EntryLookup& lookup, const Settings& settings,
                       const std::string& currentDirectory) {
  const dos::ProgramFound pkzip = dos::locateProgram(lookup, settings.pkzipPath, currentDirectory);
  return pkzip.inCurrentDirectory ? "" : pkzip.hostPath;
}

std::optional<DescriptionLines> extractDescription(dos::EntryLookup& lookup,
                                                   const Settings& settings,
                                                   std::string_view archiveName,
                                                   dos::WorkRoom& room, ExtractionReport& report) {
  const Place place = placeFor(lookup, archiveName, room);
  const int pkunzipStatus = runPkunzip(lookup, place);
  runPkzip(lookup, settings, place);
  return takeDescription(room, pkunzipStatus, report);
}

std::optional<DescriptionLines> lookAtDescription(dos::EntryLookup& lookup,
                                                  std::string_view archiveName, dos::WorkRoom& room,
                                                  ExtractionReport& report) {
  return takeDescription(room, runPkunzip(lookup, placeFor(lookup, archiveName, room)), report);
}

}  // namespace upload
