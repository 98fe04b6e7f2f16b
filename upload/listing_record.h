#pragma once
// The scan's directory listing record: one matching file as the directory
// reports it, before it becomes an ArchiveEntry. Lives only while the scan runs.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dos/directory.h"
#include "types/archive_entry.h"

namespace upload {

struct ListingRecord {
  std::string namePart;   // up to 8 characters, blank-padded to 8
  std::string extension;  // up to 3 characters, blank-padded to 3, no dot
  int32_t size = 0;
  std::string dateText;    // "MM-DD-YY" with a blank for a leading zero of the month
  std::string hostName{};  // where the name is a short alias, the file's own name; else ""
};

ListingRecord listingRecordOf(const dos::FoundFile& found);

// " 3-05-93" for 5 March 1993; the zero date gives " 0-00-80".
std::string listingDateText(uint16_t packedDate);

// A listing date with two-digit month and day: " 3-05-93" gives "03-05-93".
std::string archiveDateText(std::string_view listingDate);

// Ascending by the blank-padded name part, compared as unsigned bytes; the
// extension only settles ties, which "*.zip" never has.
void sortByNamePart(std::vector<ListingRecord>& records);

ArchiveEntry archiveEntryOf(const ListingRecord& record);

}  // namespace upload
