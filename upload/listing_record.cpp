/*
 * Turns a file found in a directory into a record with blank-padded name parts and a printable
 * date, sorts such records, and makes archive entries of them. The path runs from listingRecordOf
 * through sortByNamePart to archiveEntryOf. The padding stays until that last step, which trims
 * both parts and joins them with a dot.
 */
#include "upload/listing_record.h"

#include <algorithm>
#include <cstdio>
#include <tuple>

#include "dos/text.h"

namespace upload {
namespace {

constexpr std::size_t namePartWidth = 8;
constexpr std::size_t extensionWidth = 3;
constexpr std::size_t entryNameWidth = 12;

// A month or day below 10 gets its leading "0" in place of any blanks.
std::string twoDigitPart(std::string_view part) {
  int value = 0;
  bool digits = false;
  for (char c : part) {
    if (c >= '0' && c <= '9') {
      value = value * 10 + (c - '0');
      digits = true;
    } else if (c != ' ') {
      // Anything but digits and blanks sends the part back as it came.
      return std::string(part);
    }
  }
  // A blank part, one of 10 or more and one already led by "0" stay as they are; " 3" goes on to
  // become "03".
  if (!digits || value >= 10 || part.starts_with('0')) return std::string(part);
  return '0' + dos::trimLeadingBlanks(part);
}

}  // namespace

std::string listingDateText(uint16_t packedDate) {
  // Day in the low 5 bits, month in the next 4, years since 1980 above them: 6757 gives day 5,
  // month 3 and 1980 + 13, so " 3-05-93".
  const int day = packedDate & 0x1F;
  const int month = (packedDate >> 5) & 0x0F;
  const int year = 1980 + (packedDate >> 9);
  char text[16];
  std::snprintf(text, sizeof text, "%2d-%02d-%02d", month, day, year % 100);
  return text;
}

std::string archiveDateText(std::string_view listingDate) {
  const std::size_t firstDash = listingDate.find('-');
  const std::size_t secondDash =
      firstDash == std::string_view::npos ? firstDash : listingDate.find('-', firstDash + 1);
  if (secondDash == std::string_view::npos) return std::string(listingDate);
  return twoDigitPart(listingDate.substr(0, firstDash)) + '-' +
         twoDigitPart(listingDate.substr(firstDash + 1, secondDash - firstDash - 1)) + '-' +
         std::string(listingDate.substr(secondDash + 1));
}

ListingRecord listingRecordOf(const dos::FoundFile& found) {
  const std::string_view name = found.name;
  const std::size_t dot = name.find('.');
  // Without a dot, npos makes substr take the whole name, and the extension becomes three blanks.
  return {.namePart = dos::padRight(name.substr(0, dot), namePartWidth),
          .extension = dos::padRight(
              dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1),
              extensionWidth),
          .size = static_cast<int32_t>(found.size),
          .dateText = listingDateText(found.date),
          .hostName = found.hostName};
}

// std::string compares its bytes as unsigned char.
void sortByNamePart(std::vector<ListingRecord>& records) {
  std::sort(records.begin(), records.end(), [](const ListingRecord& a, const ListingRecord& b) {
    return std::tie(a.namePart, a.extension) < std::tie(b.namePart, b.extension);
  });
}

ArchiveEntry archiveEntryOf(const ListingRecord& record) {
  const std::string name =
      dos::trimTrailingBlanks(record.namePart) + '.' + dos::trimTrailingBlanks(record.extension);
  return {dos::padRight(name, entryNameWidth), record.size, archiveDateText(record.dateText),
          record.hostName};
}

}  // namespace upload
