#pragma once
// Entry dates as text, MM-DD-YY.

#include <optional>
#include <string>
#include <string_view>

#include "dos/clock.h"
#include "types/settings.h"

namespace upload {

// MM-DD-YY with the last two digits of the year.
std::string dateText(const dos::Date& date);

// The date of an archive's entry: today's when `useTodaysDate`, else
// `archiveDate` as it is.
std::string entryDate(const Settings& settings, std::string_view archiveDate);

// Month, day and year separated by "-"; a year of 80-99 is 19xx, 00-79 is
// 20xx. nullopt for anything that is not a calendar date in that form.
std::optional<dos::Date> parseDateText(std::string_view text);

}  // namespace upload
