#include "batch/run_record.h"

#include <cstdio>

#include "dos/text.h"

namespace batch {
namespace {

// The stand-in PKUNZIP's status for a member it refused by size.
constexpr int pkunzipSizeLimitStatus = 3;

std::string directoryText(const std::string& directory) {
  return directory.empty() ? "the current directory" : recordText(directory);
}

}  // namespace

std::string recordText(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte >= 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
      shown += escaped;
    } else {
      shown += c;
    }
  }
  return shown;
}

std::string extractionReason(const ExtractionReport& report) {
  switch (report.note) {
    case ExtractionNote::extracted:
      return "FILE_ID.DIZ was extracted";
    case ExtractionNote::pkunzipNotFound:
      return "PKUNZIP not found on PATH";
    case ExtractionNote::pkunzipFailed:
      return "PKUNZIP ended with status " + std::to_string(report.exitStatus) +
             (report.exitStatus == pkunzipSizeLimitStatus ? " (a member over the 1 MiB limit)"
                                                          : "");
    case ExtractionNote::notExtracted:
      return "PKUNZIP ended with status 0 and left no FILE_ID.DIZ";
    case ExtractionNote::descriptionInTheWay:
      return "a FILE_ID.DIZ in the current directory could not be removed, so PKUNZIP and PKZIP "
             "were not run";
  }
  return "";
}

void RunRecord::line(std::string_view text) {
  if (out_ == nullptr) return;
  std::string whole;
  if (clock_) whole = clock_() + " ";
  whole += "kelpra: ";
  whole += text;
  whole += '\n';
  // One piece per line, so lines of programs sharing the stream stay whole.
  *out_ << whole << std::flush;
}

std::string RunRecord::current() const {
  return recordText(archiveName_) + ", " + std::to_string(archiveSize_) + " bytes";
}

void RunRecord::note(std::string_view text) { line(text); }

void RunRecord::startedWithoutConfiguration() { line("run started without a configuration name"); }

void RunRecord::started(std::string_view configName, std::string_view foundPath) {
  configFound_ = !foundPath.empty();
  configPath_ = configFound_ ? foundPath : configName;
  if (configFound_) {
    line("run with the configuration " + recordText(configPath_));
  } else {
    line("run with the configuration " + recordText(configName) +
         ", not found in the current directory or along PATH");
  }
}

void RunRecord::configured(const Settings& settings) { settings_ = settings; }

void RunRecord::passedOver(const PassedOver& upload) {
  line(recordText(upload.hostName) + ": passed over, " + std::string(passOverText(upload.reason)));
}

void RunRecord::handling(const ArchiveEntry& entry) {
  archiveName_ = dos::trimTrailingBlanks(entry.name);
  archiveSize_ = entry.size;
}

void RunRecord::beingWritten(PassOverReason reason) {
  line(current() + ": passed over, " + std::string(passOverText(reason)));
}

void RunRecord::movedWithEntry(std::size_t entryLines) {
  if (entryLines == 0) {
    line(current() + ": to the upload directory, empty description, no entry");
  } else {
    line(current() + ": to the upload directory with an entry of " + std::to_string(entryLines) +
         (entryLines == 1 ? " line" : " lines"));
  }
}

void RunRecord::noDescriptionMember() {
  line(current() + ": to the failed directory, no FILE_ID.DIZ member");
}

void RunRecord::notExtracted(const ExtractionReport& report) {
  line(current() +
       ": to the failed directory, FILE_ID.DIZ member not extracted: " + extractionReason(report));
}

void RunRecord::stopped(ErrorCode code) {
  std::string text =
      "stopped with error " + std::to_string(code) + " (" + std::string(errorMessage(code)) + ")";
  switch (code) {
    case errors::noZipFiles:
      text += ": no \"*.zip\" upload in the current directory";
      break;
    case errors::zipReadError:
      text += ": " + current() + ", its member headers do not read";
      break;
    case errors::noFileListPath:
      text += configFound_ ? ": line 3 of " + recordText(configPath_) +
                                 " is empty (or its lines do not end in CR LF)"
                           : ": the configuration " + recordText(configPath_) + " was not found";
      break;
    case errors::noPkzipPath:
      text += ": line 6 of " + recordText(configPath_) + " is empty";
      break;
    case errors::uploadCopyFailed:
      text += ": " + current() + ", could not be copied into " + directoryText(settings_.uploadDir);
      break;
    case errors::failedCopyFailed:
      text += ": " + current() + ", could not be copied into " + directoryText(settings_.failedDir);
      break;
    default:
      break;
  }
  line(text);
}

void RunRecord::finished(int16_t filesMoved, int16_t filesProcessed) {
  line(std::to_string(filesMoved) + " files moved, " + std::to_string(filesProcessed) +
       " files processed");
}

}  // namespace batch
