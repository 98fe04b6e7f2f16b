#pragma once
// The values of the configuration file, filled once at start-up and read-only
// afterwards.

#include <cstdint>
#include <string>

struct Settings {
  std::string fileListPath;
  std::string uploadDir;
  std::string failedDir;
  std::string pkzipPath;  // line 6, completed with "\" and "PKZIP.EXE"
  std::string pkzipForm;  // exactly "2" selects the direct form
  int16_t sizeColumn = 14;
  int16_t dateColumn = 24;
  int16_t markColumn = 0;  // 0: no continuation mark
  int16_t descriptionColumn = 34;
  bool useTodaysDate = false;
};
