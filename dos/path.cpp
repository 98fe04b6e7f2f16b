#include "dos/path.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "dos/text.h"
#include "names/entry_lookup.h"

namespace dos {
namespace {

// Not find_first_of("\\/"), which searches the set once per character.
bool isSeparator(char c) { return c == '\\' || c == '/'; }

// DOS names are ASCIIZ: nothing after a NUL byte reaches the system.
std::string_view cutAtNul(std::string_view text) { return text.substr(0, text.find('\0')); }

std::string_view withoutDrive(std::string_view text) {
  if (text.size() >= 2 && isAsciiLetter(text[0]) && text[1] == ':') text.remove_prefix(2);
  return text;
}

// Hands each non-empty component of `rest` (drive and NUL already cut) to
// `take`, in order, as a view of the text.
template <typename Take>
void forEachComponent(std::string_view rest, Take&& take) {
  std::size_t start = 0;
  for (std::size_t at = 0; at <= rest.size(); ++at) {
    if (at < rest.size() && !isSeparator(rest[at])) continue;
    if (at > start) take(rest.substr(start, at - start));
    start = at + 1;
  }
}

}  // namespace

// realpath, not std::filesystem::canonical: the same answer, and the
// stand-ins that link this file start without the filesystem library's code.
std::string canonicalHostPath(const std::string& hostPath) {
  const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(hostPath.c_str(), nullptr),
                                                             &std::free);
  return resolved == nullptr ? std::string() : std::string(resolved.get());
}

bool isWithinHostDirectory(const std::string& path, const std::string& directory) {
  if (directory.empty()) return false;
  if (path == directory) return true;
  const std::string prefix = directory.back() == '/' ? directory : directory + "/";
  return path.compare(0, prefix.size(), prefix) == 0;
}

DosPath parseDosPath(std::string_view dosPath) {
  const std::string_view rest = withoutDrive(cutAtNul(dosPath));
  DosPath parsed;
  parsed.rooted = !rest.empty() && isSeparator(rest.front());
  forEachComponent(rest,
                   [&](std::string_view component) { parsed.components.emplace_back(component); });
  return parsed;
}

bool isNullDevice(std::string_view dosPath) {
  std::string_view rest = withoutDrive(cutAtNul(dosPath));
  // The last component: what follows the last separator, trailing ones left out.
  while (!rest.empty() && isSeparator(rest.back())) rest.remove_suffix(1);
  std::size_t start = rest.size();
  while (start > 0 && !isSeparator(rest[start - 1])) --start;
  const std::string_view last = rest.substr(start);
  if (last.empty()) return false;
  return equalsIgnoringCase(last.substr(0, last.find('.')), "NUL");
}

ResolvedPath resolveHostPath(EntryLookup& lookup, std::string_view dosPath) {
  const std::string_view text = cutAtNul(dosPath);
  if (text.empty()) return {};
  if (isNullDevice(text)) return {"/dev/null"};
  const std::string_view rest = withoutDrive(text);
  ResolvedPath resolved;
  std::string& host = resolved.host;
  // A spelling is as long as the component it matches.
  host.reserve(rest.size() + 1);
  if (!rest.empty() && isSeparator(rest.front())) host.push_back('/');
  // The components are asked for one after another, with no host call of
  // this function's own between them: one moment (entry_lookup.h).
  const EntryLookup::Moment moment(lookup);
  forEachComponent(rest, [&](std::string_view component) {
    // "." and ".." are steps through the tree, not names to look up.
    if (component == "." || component == "..") {
      appendHostName(host, component);
      resolved.absent = false;
      return;
    }
    const EntryLookup::Spelling spelt = lookup.spelling(host, component);
    appendHostName(host, spelt.name);
    resolved.absent = spelt.absent;
  });
  if (host.empty()) host.push_back('.');
  return resolved;
}

std::string hostPath(EntryLookup& lookup, std::string_view dosPath) {
  return resolveHostPath(lookup, dosPath).host;
}

FileSystem fileSystemOf(EntryLookup& lookup, std::string_view dosPath) {
  return fileSystemAt(dosPath.empty() ? "." : hostPath(lookup, dosPath));
}

}  // namespace dos
