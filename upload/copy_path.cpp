/*
 * Splits DOS path texts at their last separator or colon and measures the parts, working on the
 * text alone without asking the host.
 */
#include "upload/copy_path.h"

namespace upload {
namespace {

// Counts the closing separator too.
constexpr std::size_t maxCopyDirectory = 52;
constexpr std::size_t maxFileName = 12;
constexpr std::size_t maxSearchName = 78;

}  // namespace

// The result points into the caller's text and must not outlive it.
std::string_view directoryPartOf(std::string_view path) {
  const std::size_t last = path.find_last_of("\\/:");
  return last == std::string_view::npos ? std::string_view() : path.substr(0, last + 1);
}

std::string completedDirectory(std::string_view directory) {
  std::string completed(directory);
  if (!completed.empty() && completed.back() != '\\' && completed.back() != ':') completed += '\\';
  return completed;
}

// A path ending in a separator leaves a name of length 0 and fails.
bool isCopyPath(std::string_view path) {
  const std::size_t directoryLength = directoryPartOf(path).size();
  const std::size_t nameLength = path.size() - directoryLength;
  return directoryLength <= maxCopyDirectory && nameLength >= 1 && nameLength <= maxFileName;
}

bool isSearchName(std::string_view name) { return !name.empty() && name.size() <= maxSearchName; }

}  // namespace upload
