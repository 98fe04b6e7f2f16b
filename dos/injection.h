#pragma once
// The figures tests and benchmarks fix instead of taking the host's own:
// today's date and the free working memory. A figure set here wins; else a
// run started with KELPRA_TODAY=YYYY-MM-DD or KELPRA_FREE_MEMORY=N takes that;
// else the host's own figure counts.

#include <optional>

#include "dos/clock.h"

namespace dos {

void setToday(std::optional<Date> date);
void setFreeWorkingMemory(std::optional<long> bytes);

// The fixed figure, when there is one.
std::optional<Date> injectedToday();
std::optional<long> injectedFreeMemory();

}  // namespace dos
