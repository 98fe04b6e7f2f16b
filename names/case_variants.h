#pragma once
// Entries of a host directory equal to a name ignoring ASCII letter case,
// found without reading the directory.
//
// A name with k letters has 2^k case variants. Looking each one up costs a
// bounded amount whatever the directory holds, where a listing costs in
// proportion to its entries; in a large directory the lookups win, in a
// small one the listing does. The variants are tried in byte order (upper
// case sorts before lower), so the first that exists is the first entry in
// byte order that the name means - the same answer a listing gives.

#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dos {

// Whether looking up every case variant of `name` is clearly cheaper than
// listing a directory whose host size is `directorySize` (st_size).
bool variantsCheaperThanListing(off_t directorySize, std::string_view name);

// The entries of `hostDirectory` ("" is the current one) equal to `name`
// ignoring ASCII letter case, of any type, in byte order; `firstOnly` stops
// at the first. Nothing when the directory cannot be opened.
std::optional<std::vector<std::string>> caseVariantsPresent(const std::string& hostDirectory,
                                                            std::string_view name, bool firstOnly);

}  // namespace dos
