#pragma once
// Dates: today's date, the DOS date range (1980-01-01 to 2107-12-31) and the
// packed DOS forms. Local time throughout.

#include <cstdint>
#include <ctime>
#include <optional>
#include <string_view>

namespace dos {

struct Date {
  int year = 1980;  // full year, 1980..2107
  int month = 1;
  int day = 1;
  bool operator==(const Date&) const = default;
};

// A host file time, to the nanosecond.
struct FileTime {
  int64_t seconds = 0;
  long nanoseconds = 0;
  bool operator==(const FileTime&) const = default;
};

// Today's local date, unless a fixed one is injected (injection.h).
Date today();

// YYYY-MM-DD; anything else is no date.
std::optional<Date> parseIsoDate(std::string_view text);

bool isCalendarDate(int year, int month, int day);

// Packed DOS date (bits 15-9 year-1980, 8-5 month, 4-0 day) and time
// (15-11 hours, 10-5 minutes, 4-0 seconds/2); both 0 outside the DOS range.
uint16_t packedDosDate(const FileTime& time);
uint16_t packedDosTime(const FileTime& time);

// The same local time of day, sub-seconds included, on another date;
// nullopt when the date is not a calendar date in the DOS range.
std::optional<FileTime> withDate(const FileTime& time, const Date& date);

}  // namespace dos
