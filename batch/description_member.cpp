/*
 * Decides from an archive's member names whether it holds a description, comparing each name with
 * trailing blanks removed.
 */
#include "batch/description_member.h"

#include <algorithm>
#include <cstddef>

#include "dos/text.h"
#include "types/description_lines.h"

namespace batch {

bool hasDescriptionMember(const std::vector<std::string>& memberNames, int16_t memberCount) {
  // The smaller of the two keeps the end iterator inside the list.
  const std::size_t names = std::min(memberNames.size(), static_cast<std::size_t>(memberCount));
  return std::any_of(memberNames.begin(), memberNames.begin() + static_cast<std::ptrdiff_t>(names),
                     [](const std::string& field) {
                       return dos::trimTrailingBlanks(field) == descriptionFileName;
                     });
}

}  // namespace batch
