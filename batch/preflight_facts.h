#pragma once
// What the preflight tells about the places a run uses, without touching
// them; shared by the configuration lines and the upload predictions.

#include <string>
#include <string_view>

namespace batch {

// Why a copy into the directory cannot succeed, as far as can be told
// without making one; empty when it can.
std::string copyRefusal(std::string_view directory);

// The DOS error an open of the file list for appending would meet; 0 when
// it would open or be created.
int fileListRefusal(std::string_view fileListPath);

}  // namespace batch
