/*
 * Keeps two optional figures for the life of the process, shared by the setters and the getters.
 * The environment is asked anew at each call that finds no figure set, and setting std::nullopt
 * makes it count again.
 */
#include "dos/injection.h"

#include <charconv>
#include <string>

#include "dos/environment.h"

namespace dos {
namespace {

// The process's own settings, from a test.
struct Injections {
  std::optional<Date> today;
  std::optional<long> freeMemory;
};

Injections& injections() {
  static Injections set;
  return set;
}

}  // namespace

void setToday(std::optional<Date> date) { injections().today = date; }
void setFreeWorkingMemory(std::optional<long> bytes) { injections().freeMemory = bytes; }

std::optional<Date> injectedToday() {
  if (injections().today) return injections().today;
  if (const std::string given = environmentValue("KELPRA_TODAY"); !given.empty())
    return parseIsoDate(given);
  return std::nullopt;
}

std::optional<long> injectedFreeMemory() {
  if (injections().freeMemory) return injections().freeMemory;
  if (const std::string given = environmentValue("KELPRA_FREE_MEMORY"); !given.empty()) {
    long value = 0;
    const char* text = given.data();
    const char* end = text + given.size();
    const auto [rest, error] = std::from_chars(text, end, value);
    // The whole text must be one number that fits a long: "1124" counts, while "1124k", "lots" or
    // an overflowing figure is passed over as if unset.
    if (error == std::errc() && rest == end && rest != text) return value;
  }
  return std::nullopt;
}

}  // namespace dos
