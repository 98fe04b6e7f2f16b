#pragma once
// The lines of an archive's description, trailing blanks and NUL removed.

#include <string>
#include <vector>

using DescriptionLines = std::vector<std::string>;
