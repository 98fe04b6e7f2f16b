/*
 * Formats the current time in the host's time zone, and returns a text of zeros in the same layout
 * when the conversion fails.
 */
#include "dos/local_time.h"

#include <cstdio>
#include <ctime>

namespace dos {

std::string localDateTimeText() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (::localtime_r(&now, &local) == nullptr) return "0000-00-00T00:00:00";
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", local.tm_year + 1900,
                local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
  return text;
}

}  // namespace dos
