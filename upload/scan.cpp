#include "upload/scan.h"

#include <cstddef>
#include <limits>
#include <vector>

#include "dos/directory.h"
#include "upload/listing_record.h"

namespace upload {
namespace {

// The count is a 16-bit figure; files beyond it wait for a later run.
constexpr std::size_t maxArchives = std::numeric_limits<int16_t>::max();

std::size_t countMatches(std::string_view pattern) {
  dos::DirectorySearch search;
  dos::FoundFile found;
  std::size_t count = 0;
  for (int status = search.findFirst(pattern, found); status == 0 && count < maxArchives;
       status = search.findNext(found)) {
    ++count;
  }
  return count;
}

// The second pass takes at most `count` files, so an archive that arrived
// since the count is left for a later run and one that left is simply absent.
std::vector<ListingRecord> listMatches(std::string_view pattern, std::size_t count) {
  std::vector<ListingRecord> records;
  records.reserve(count);
  dos::DirectorySearch search;
  dos::FoundFile found;
  for (int status = search.findFirst(pattern, found); status == 0 && records.size() < count;
       status = search.findNext(found)) {
    records.push_back(listingRecordOf(found));
  }
  return records;
}

}  // namespace

int16_t scanArchives(std::string_view pattern, ArchiveTable& table) {
  table.clear();
  const std::size_t count = countMatches(pattern);
  if (count == 0) return 0;

  std::vector<ListingRecord> records = listMatches(pattern, count);
  sortByNamePart(records);
  table.reserve(records.size());
  for (const ListingRecord& record : records) table.push_back(archiveEntryOf(record));
  return static_cast<int16_t>(table.size());
}

}  // namespace upload
