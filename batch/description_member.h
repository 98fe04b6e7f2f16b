#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace batch {

// True when one of the first `memberCount` member names is FILE_ID.DIZ.
bool hasDescriptionMember(const std::vector<std::string>& memberNames, int16_t memberCount);

}  // namespace batch
