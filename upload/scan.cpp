#include "upload/scan.h"

#include <vector>

#include "dos/directory.h"
#include "upload/listing_record.h"
#include "upload/scan_aliases.h"
#include "upload/search_passes.h"

namespace upload {

int16_t scanArchives(dos::EntryLookup& lookup, const Settings& settings, std::string_view pattern,
                     ArchiveTable& table, std::vector<PassedOver>* withOtherNames) {
  table.clear();
  giveUploadAliases(lookup, settings);
  // Each list is sized once and let go as soon as the next is made, so that
  // a scan of many uploads holds about two lists at a time, not four.
  std::vector<ListingRecord> records;
  {
    const std::vector<dos::FoundFile> files = matchingFiles(lookup, pattern);
    records.reserve(files.size());
    for (const dos::FoundFile& found : files) {
      if (found.otherNames == 0)
        records.push_back(listingRecordOf(found));
      else if (withOtherNames != nullptr)
        withOtherNames->push_back({found.name, PassOverReason::otherNames, found.otherNames});
    }
  }
  if (records.empty()) return 0;
  sortByNamePart(records);
  table.reserve(records.size());
  for (const ListingRecord& record : records) table.push_back(archiveEntryOf(record));
  return static_cast<int16_t>(table.size());
}

}  // namespace upload
