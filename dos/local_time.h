#pragma once
// The local date and time of day, for lines a person reads afterwards.

#include <string>

namespace dos {

// Now, as local ISO 8601 date and time to the second: "2026-03-05T14:03:22".
std::string localDateTimeText();

}  // namespace dos
