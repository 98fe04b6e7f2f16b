#include "upload/listing_record.h"

#include <algorithm>
#include <cstdio>

#include "dos/text.h"

namespace upload {
namespace {

constexpr std::size_t namePartWidth = 8;
constexpr std::size_t extensionWidth = 3;
constexpr std::size_t entryNameWidth = 12;

bool bytesBefore(std::string_view a, std::string_view b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
  });
}

// A month or day below 10 gets its leading "0" in place of any blanks.
std::string twoDigitPart(std::string_view part) {
  int value = 0;
  bool digits = false;
  for (char c : part) {
    if (c >= '0' && c <= '9') {
      value = value * 10 + (c - '0');
      digits = true;
    } else if (c != ' ') {
      return std::string(part);
    }
  }
  if (!digits || value >= 10 || part.starts_with('0')) return std::string(part);
  std::string padded(1, '0');
  padded += dos::trimLeadingBlanks(part);
  return padded;
}

}  // namespace

std::string listingDateText(uint16_t packedDate) {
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
  std::string text = twoDigitPart(listingDate.substr(0, firstDash));
  text += '-';
  text += twoDigitPart(listingDate.substr(firstDash + 1, secondDash - firstDash - 1));
  text += '-';
  text += listingDate.substr(secondDash + 1);
  return text;
}

ListingRecord listingRecordOf(const dos::FoundFile& found) {
  const std::string_view name = found.name;
  const std::size_t dot = name.find('.');
  ListingRecord record;
  record.namePart = dos::padRight(name.substr(0, dot), namePartWidth);
  record.extension = dos::padRight(
      dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1), extensionWidth);
  record.size = static_cast<int32_t>(found.size);
  record.dateText = listingDateText(found.date);
  return record;
}

void sortByNamePart(std::vector<ListingRecord>& records) {
  std::sort(records.begin(), records.end(), [](const ListingRecord& a, const ListingRecord& b) {
    if (a.namePart != b.namePart) return bytesBefore(a.namePart, b.namePart);
    return bytesBefore(a.extension, b.extension);
  });
}

ArchiveEntry archiveEntryOf(const ListingRecord& record) {
  ArchiveEntry entry;
  std::string name = dos::trimTrailingBlanks(record.namePart);
  name += '.';
  name += dos::trimTrailingBlanks(record.extension);
  entry.name = dos::padRight(name, entryNameWidth);
  entry.size = record.size;
  entry.date = archiveDateText(record.dateText);
  return entry;
}

}  // namespace upload
