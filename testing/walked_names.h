#pragma once
// For the catalogue's tests: the names a walk yields, as kelpra-list prints
// them.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "archives/catalogue.h"

namespace archives::testing {

using Names = std::vector<std::string>;

// Opens `name`, walks it and closes it again; `status` is what the open
// reported. At most `limit` names, so that a walk that repeats headers
// fails instead of hanging.
inline Names walkedNames(Catalogue& catalogue, std::string_view name, std::string_view wildcard,
                         std::size_t limit, WalkStatus& status) {
  Names names;
  catalogue.openArchive(name, wildcard, status);
  const WalkStatus opened = status;
  while (status == walkStatus::onMember && names.size() < limit) {
    names.emplace_back(catalogue.memberName().name);
    catalogue.nextMember(status);
  }
  catalogue.closeArchive();
  status = opened;
  return names;
}

}  // namespace archives::testing
