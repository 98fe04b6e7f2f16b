/*
 * Turns dates into MM-DD-YY text and back; the two-digit year loses its century on the way out and
 * regains one from a fixed window on the way in.
 */
#include "upload/entry_date.h"

#include <cstdio>

namespace upload {
namespace {

// Digits only, at most four of them, so the value cannot overflow.
std::optional<int> number(std::string_view digits) {
  // Four digits reach at most 9999, so "1993" passes here and is refused by the year check in
  // parseDateText.
  if (digits.empty() || digits.size() > 4) return std::nullopt;
  int value = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace

std::string dateText(const dos::Date& date) {
  char text[16];
  // The remainder drops the century: 2100 prints as "00".
  std::snprintf(text, sizeof text, "%02d-%02d-%02d", date.month % 100, date.day % 100,
                date.year % 100);
  return text;
}

std::string entryDate(const Settings& settings, std::string_view archiveDate) {
  if (settings.useTodaysDate) return dateText(dos::today());
  return std::string(archiveDate);
}

std::optional<dos::Date> parseDateText(std::string_view text) {
  const std::size_t first = text.find('-');
  if (first == std::string_view::npos) return std::nullopt;
  const std::size_t second = text.find('-', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  const auto month = number(text.substr(0, first));
  const auto day = number(text.substr(first + 1, second - first - 1));
  // Takes everything after the second "-", so a third one makes number fail.
  const auto year = number(text.substr(second + 1));
  if (!month || !day || !year || *year > 99) return std::nullopt;
  // 79 becomes 2079 and 80 becomes 1980.
  const int fullYear = *year >= 80 ? 1900 + *year : 2000 + *year;
  if (!dos::isCalendarDate(fullYear, *month, *day)) return std::nullopt;
  return dos::Date{fullYear, *month, *day};
}

}  // namespace upload
