#pragma once
// Fresh names for the files and rooms a run makes, drawn as mkostemp draws
// them: a prefix and six random ASCII letters or digits.

#include <string>
#include <string_view>

namespace dos {

std::string randomName(std::string_view prefix);

}  // namespace dos
