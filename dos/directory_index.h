#pragma once
// The run's index of the host directories it looks names up in.
//
// A directory is read once into the names of its entries, sorted by their
// folded (upper) case and then by bytes, so that case twins lie side by side
// with the first in byte order first. The index follows the run's own creates
// and deletes (noteEntryCreated, noteEntryRemoved) and is read again when the
// directory's stamp (device, inode, size, last-write time) shows that someone
// else changed it - or, in a directory that reports its changes
// (directory_watch.h), follows everyone's changes as they are reported and
// is not read again at all. Without reports, a directory whose last change
// lies within a clock tick of the read is read again on its first use after
// that tick, since a change in that same tick would leave the stamp as it
// was. A change by someone else in
// the tick of one of the run's own changes can go unseen until the next
// change; what that costs is bounded: an entry the index names is checked
// on the host before it is used, and a name the index misses is created as
// written.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dos {

// The entry of `hostDirectory` ("" or "." is the current one) equal to `name`
// ignoring ASCII letter case, the first of them in byte order; nothing when
// there is none or the directory cannot be read. Without a fresh index, a
// large directory is not read: the name's case variants are looked up.
std::optional<std::string> entryIgnoringCase(const std::string& hostDirectory,
                                             std::string_view name);

// Hands every entry name of `hostDirectory` to `visit`, in index order
// ("." and ".." left out). 0, or the errno of a directory that cannot be read.
int visitEntries(const std::string& hostDirectory,
                 const std::function<void(const std::string&)>& visit);

// Every entry of `hostDirectory` equal to `name` ignoring ASCII letter case,
// of any type, in byte order, from the index of a directory that reports its
// changes; nothing when it has no such index, so the caller looks itself.
std::optional<std::vector<std::string>> watchedEntriesIgnoringCase(const std::string& hostDirectory,
                                                                   std::string_view name);

// The run's own changes, so that they are not taken for someone else's.
void noteEntryCreated(const std::string& hostPath);
void noteEntryRemoved(const std::string& hostPath);

// How many times a directory has been read from the host since the start.
long directoryReadCount();

}  // namespace dos
