#pragma once
// kelpra --check CONFIG: a preflight that changes nothing. It reads the
// configuration as a run would, says line by line what each value means and
// what is wrong with it, and then what a run would do with each upload of
// the current directory. PKUNZIP runs only in a private temporary directory;
// PKZIP never runs; nothing is written, created, moved or deleted.

#include <ostream>
#include <string_view>

#include "names/entry_lookup.h"

namespace batch {

inline constexpr int preflightClean = 0;
// A run would stop, send a described upload to the failed directory, or
// lose entries.
inline constexpr int preflightProblems = 1;
inline constexpr int preflightUsage = 2;

// `configTail` is the text after "--check", taken as a run takes its tail.
int runPreflight(dos::EntryLookup& lookup, std::string_view configTail, std::ostream& out,
                 std::ostream& err);

}  // namespace batch
