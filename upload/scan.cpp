#include "upload/scan.h"

#include <vector>

#include "dos/directory.h"
#include "upload/listing_record.h"
#include "upload/search_passes.h"

namespace upload {

int16_t scanArchives(std::string_view pattern, ArchiveTable& table) {
  table.clear();
  // Each list is sized once and let go as soon as the next is made, so that
  // a scan of many uploads holds about two lists at a time, not four.
  std::vector<ListingRecord> records;
  {
    const std::vector<dos::FoundFile> files = matchingFiles(pattern);
    records.reserve(files.size());
    for (const dos::FoundFile& found : files) records.push_back(listingRecordOf(found));
  }
  if (records.empty()) return 0;
  sortByNamePart(records);
  table.reserve(records.size());
  for (const ListingRecord& record : records) table.push_back(archiveEntryOf(record));
  return static_cast<int16_t>(table.size());
}

}  // namespace upload
