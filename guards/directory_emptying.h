#pragma once
// Emptying and removing directories through their descriptors, never
// through a link: what the private room and the rooms of killed runs need,
// whatever a program left in them and whatever was renamed on the way.

#include <string>
#include <vector>

namespace dos {

// The entry names of the open directory, "." and ".." left out, read from
// its start through the descriptor itself. False when the directory could
// not be read to its end.
bool entryNames(int directory, std::vector<std::string>& names);

// Removes every entry of the open directory, directories with all they
// hold; a link is removed, never followed. True when nothing is left.
bool emptyDirectory(int directory);

// Removes the named entries of the open directory as emptyDirectory does;
// an entry already gone counts as removed.
bool removeEntries(int directory, const std::vector<std::string>& names);

// Removes the empty directory `name` of the open directory `parent` when it
// is still the directory open as `directory`: one put in its place under
// that name stays.
bool removeOpenDirectory(int parent, const std::string& name, int directory);

}  // namespace dos
