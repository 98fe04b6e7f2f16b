#pragma once
// Host path texts, put together and taken apart without asking the host.

#include <string>
#include <string_view>

namespace dos {

// `name` inside the host directory `directory` ("" is the current one).
std::string joinHostPath(const std::string& directory, std::string_view name);

// The directory that holds the entry a host path names: "." for a bare name,
// "/" for an entry of the root.
std::string hostParentDirectory(const std::string& hostPath);

// Appends `name` to `path` as its last component.
void appendHostName(std::string& path, std::string_view name);

}  // namespace dos
