#include "tools/standin_output.h"

#include <cstdio>
#include <filesystem>
#include <random>
#include <system_error>

namespace standin {

namespace {

namespace fs = std::filesystem;

// A dot name: never a DOS name, so the batch cannot take it for an upload.
std::string temporaryName() {
  static const char digits[] = "0123456789abcdef";
  std::random_device random;
  std::string name = ".pkunzip-";
  for (int i = 0; i < 12; ++i) name += digits[random() % 16];
  return name;
}

// "wx" creates the file or fails: it never opens an existing entry or
// follows a symlink planted under the name.
std::FILE* createTemporary(std::string& name) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    name = temporaryName();
    if (std::FILE* file = std::fopen(name.c_str(), "wbx")) return file;
  }
  return nullptr;
}

}  // namespace

bool replaceFile(const std::string& hostName, const std::string& bytes, std::string& problem) {
  std::error_code error;
  const fs::file_status existing = fs::symlink_status(hostName, error);
  if (fs::exists(existing)) {
    if (!fs::is_regular_file(existing)) {
      problem = "not a plain file, left as it is";
      return false;
    }
    if ((existing.permissions() & fs::perms::owner_write) == fs::perms::none) {
      problem = "read-only, left as it is";
      return false;
    }
  }

  std::string temporary;
  std::FILE* file = createTemporary(temporary);
  if (file == nullptr) {
    problem = "cannot create a temporary file";
    return false;
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed) {
    fs::remove(temporary, error);
    problem = "cannot write the file";
    return false;
  }
  // rename replaces the directory entry itself, never what a link points at.
  fs::rename(temporary, hostName, error);
  if (error) {
    fs::remove(temporary, error);
    problem = "cannot put the file in place";
    return false;
  }
  return true;
}

}  // namespace standin
