#pragma once
// The process environment as DOS programs see it.

#include <string>
#include <string_view>
#include <vector>

namespace dos {

// The value of the first environment entry whose name is exactly `name`
// (letter case counts); "" when there is none.
std::string environmentValue(std::string_view name);

// The process's own environment block, as a program started from here
// inherits it.
char** environmentBlock();

// Makes the process behave as the DOS services expect: a write past a file
// size limit fails like a full disk instead of ending the process.
void prepareProcess();

}  // namespace dos
