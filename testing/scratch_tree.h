#pragma once
// Test support for the upload tests that work on the current directory: each
// test runs inside its own fresh temporary directory, entered and left again.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "dos/file.h"
#include "dos/injection.h"
#include "names/entry_lookup.h"
#include "testing/scoped_temp_dir.h"

namespace upload::testing {

class ScratchTree : public ::testing::Test {
 protected:
  void TearDown() override { dos::setFreeWorkingMemory(std::nullopt); }

  dos::EntryLookup lookup;  // the test's own, as a run has one

  // The scratch directory as a DOS path text with a drive, e.g. "C:\tmp\kelpra-upload-Ab12Cd".
  std::string dosRoot() const {
    std::string text = "C:" + root_.string();
    for (char& c : text)
      if (c == '/') c = '\\';
    return text;
  }

  static void put(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  }

  static std::string contentOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  static bool exists(const std::string& path) {
    struct stat info;
    return lstat(path.c_str(), &info) == 0;
  }

  // Noon local time of a calendar date, plus a sub-second part.
  static timespec localNoon(int year, int month, int day, long nanoseconds = 0) {
    std::tm parts{};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = 12;
    parts.tm_isdst = -1;
    return timespec{std::mktime(&parts), nanoseconds};
  }

  static void setLastWrite(const std::string& path, timespec when) {
    const timespec times[2] = {when, when};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
  }

  static timespec lastWriteOf(const std::string& path) {
    struct stat info {};
    stat(path.c_str(), &info);
    return info.st_mtim;
  }

  static mode_t modeOf(const std::string& path) {
    struct stat info {};
    stat(path.c_str(), &info);
    return info.st_mode & 07777;
  }

  static void makeReadOnly(const std::string& path) { ASSERT_EQ(chmod(path.c_str(), 0444), 0); }

  testing_support::ScopedTempDir scratch_{"kelpra-upload",
                                          testing_support::ScopedTempDir::Enter::yes};
  const std::filesystem::path root_ = scratch_.path();
};

}  // namespace upload::testing
