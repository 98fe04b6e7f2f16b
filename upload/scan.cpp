#include "upload/scan.h"

#include <cstddef>
#include <vector>

#include "dos/directory.h"
#include "upload/listing_record.h"
#include "upload/search_passes.h"

namespace upload {

int16_t scanArchives(std::string_view pattern, ArchiveTable& table) {
  table.clear();
  std::vector<ListingRecord> records;
  for (const dos::FoundFile& found : matchingFiles(pattern))
    records.push_back(listingRecordOf(found));
  if (records.empty()) return 0;
  sortByNamePart(records);
  table.reserve(records.size());
  for (const ListingRecord& record : records) table.push_back(archiveEntryOf(record));
  return static_cast<int16_t>(table.size());
}

}  // namespace upload
