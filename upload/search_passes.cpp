#include "upload/search_passes.h"

#include <cstdint>
#include <limits>

namespace upload {
namespace {

constexpr std::size_t largestCount = std::numeric_limits<int16_t>::max();

}  // namespace

std::size_t countMatches(std::string_view spec) {
  dos::DirectorySearch search;
  dos::FoundFile found;
  std::size_t count = 0;
  for (int status = search.findFirst(spec, found); status == 0 && count < largestCount;
       status = search.findNext(found)) {
    ++count;
  }
  return count;
}

std::vector<dos::FoundFile> listMatches(std::string_view spec, std::size_t count) {
  std::vector<dos::FoundFile> files;
  files.reserve(count);
  dos::DirectorySearch search;
  dos::FoundFile found;
  for (int status = search.findFirst(spec, found); status == 0 && files.size() < count;
       status = search.findNext(found)) {
    files.push_back(found);
  }
  return files;
}

}  // namespace upload
