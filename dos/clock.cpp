/*
 * Turns host times into local calendar dates and packed DOS words, and moves a time to another
 * date. Host seconds pass through localTimeOf, whose failure travels on as nullopt; the packed
 * forms add the year check and turn either failure into 0. An injected date takes precedence over
 * the clock in today.
 */
#include "dos/clock.h"

#include <string_view>

#include "dos/injection.h"

namespace dos {
namespace {

constexpr int firstDosYear = 1980;
// The packed date has seven bits for the year: 1980 + 127 = 2107.
constexpr int lastDosYear = 2107;

bool inDosRange(int year) { return year >= firstDosYear && year <= lastDosYear; }

std::optional<std::tm> localTimeOf(int64_t seconds) {
  std::time_t hostSeconds = static_cast<std::time_t>(seconds);
  std::tm local{};
  if (::localtime_r(&hostSeconds, &local) == nullptr) return std::nullopt;
  return local;
}

// Digits only.
std::optional<int> digits(std::string_view text) {
  // Callers pass at most four characters, so the value cannot exceed 9999. Empty text would give
  // 0.
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

std::optional<std::tm> dosLocalTime(const FileTime& time) {
  auto local = localTimeOf(time.seconds);
  if (!local || !inDosRange(local->tm_year + 1900)) return std::nullopt;
  return local;
}

}  // namespace

Date today() {
  if (const std::optional<Date> fixed = injectedToday()) return *fixed;
  auto local = localTimeOf(static_cast<int64_t>(std::time(nullptr)));
  if (!local) return Date{};
  return Date{local->tm_year + 1900, local->tm_mon + 1, local->tm_mday};
}

std::optional<Date> parseIsoDate(std::string_view text) {
  // The exact length keeps the substr calls below in bounds.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  auto year = digits(text.substr(0, 4));
  auto month = digits(text.substr(5, 2));
  auto day = digits(text.substr(8, 2));
  if (!year || !month || !day || !isCalendarDate(*year, *month, *day)) return std::nullopt;
  return Date{*year, *month, *day};
}

bool isCalendarDate(int year, int month, int day) {
  static constexpr int monthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month is checked first because it indexes the table below.
  if (month < 1 || month > 12 || day < 1) return false;
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  int length = monthDays[month - 1] + (month == 2 && leap ? 1 : 0);
  return day <= length;
}

// A real date is never 0, since month and day start at 1; 1993-03-05 gives 13 * 512 + 3 * 32 + 5 =
// 6757.
uint16_t packedDosDate(const FileTime& time) {
  auto local = dosLocalTime(time);
  if (!local) return 0;
  return static_cast<uint16_t>((local->tm_year + 1900 - firstDosYear) << 9 |
                               (local->tm_mon + 1) << 5 | local->tm_mday);
}

// Here 0 is also a valid result, midnight.
uint16_t packedDosTime(const FileTime& time) {
  auto local = dosLocalTime(time);
  if (!local) return 0;
  return static_cast<uint16_t>(local->tm_hour << 11 | local->tm_min << 5 | local->tm_sec / 2);
}

std::optional<FileTime> withDate(const FileTime& time, const Date& date) {
  // isCalendarDate sets no year limits, so 1979-12-31 passes it and the range needs its own check.
  if (!inDosRange(date.year) || !isCalendarDate(date.year, date.month, date.day))
    return std::nullopt;
  auto local = localTimeOf(time.seconds);
  if (!local) return std::nullopt;
  local->tm_year = date.year - 1900;
  local->tm_mon = date.month - 1;
  local->tm_mday = date.day;
  // Let the zone rules say whether summer time applies on the new date.
  local->tm_isdst = -1;
  std::time_t seconds = std::mktime(&*local);
  // As a time, -1 is the second before 1970 began in UTC, which no date from 1980 on can give, so
  // here it means failure.
  if (seconds == static_cast<std::time_t>(-1)) return std::nullopt;
  return FileTime{static_cast<int64_t>(seconds), time.nanoseconds};
}

}  // namespace dos
