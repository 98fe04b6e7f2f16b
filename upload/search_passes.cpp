/*
 * Collects what one directory search finds, in the order the search gives it.
 */
#include "upload/search_passes.h"

#include <cstdint>
#include <limits>

namespace upload {
namespace {

// The scan and the copy return their counts as int16_t, so a longer list would overflow them.
constexpr std::size_t largestCount = std::numeric_limits<int16_t>::max();

}  // namespace

std::vector<dos::FoundFile> matchingFiles(dos::EntryLookup& lookup, std::string_view pattern) {
  std::vector<dos::FoundFile> files;
  dos::DirectorySearch search(lookup);
  dos::FoundFile found;
  for (int status = search.findFirst(pattern, found); status == 0 && files.size() < largestCount;
       status = search.findNext(found)) {
    files.push_back(std::move(found));
  }
  return files;
}

}  // namespace upload
