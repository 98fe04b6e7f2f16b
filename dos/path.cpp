#include "dos/path.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "dos/entry_lookup.h"
#include "dos/text.h"

namespace dos {
namespace {

constexpr std::string_view separators = "\\/";

// DOS names are ASCIIZ: nothing after a NUL byte reaches the system.
std::string_view cutAtNul(std::string_view text) { return text.substr(0, text.find('\0')); }

std::string_view withoutDrive(std::string_view text) {
  if (text.size() >= 2 && isAsciiLetter(text[0]) && text[1] == ':') text.remove_prefix(2);
  return text;
}

}  // namespace

std::string joinHostPath(const std::string& directory, std::string_view name) {
  std::string path = directory;
  if (!path.empty() && path.back() != '/') path += '/';
  return path.append(name);
}

std::string hostParentDirectory(const std::string& hostPath) {
  const std::size_t slash = hostPath.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : hostPath.substr(0, slash);
}

std::string canonicalHostPath(const std::string& hostPath) {
  std::error_code error;
  const std::filesystem::path resolved = std::filesystem::canonical(hostPath, error);
  return error ? std::string() : resolved.string();
}

bool isWithinHostDirectory(const std::string& path, const std::string& directory) {
  if (directory.empty()) return false;
  if (path == directory) return true;
  const std::string prefix = directory.back() == '/' ? directory : directory + "/";
  return path.compare(0, prefix.size(), prefix) == 0;
}

DosPath parseDosPath(std::string_view dosPath) {
  std::string_view rest = withoutDrive(cutAtNul(dosPath));
  DosPath parsed;
  parsed.rooted = rest.find_first_of(separators) == 0;
  for (std::size_t start = 0; start <= rest.size();) {
    const std::size_t end = std::min(rest.find_first_of(separators, start), rest.size());
    if (end > start) parsed.components.emplace_back(rest.substr(start, end - start));
    start = end + 1;
  }
  return parsed;
}

bool isNullDevice(std::string_view dosPath) {
  DosPath parsed = parseDosPath(dosPath);
  if (parsed.components.empty()) return false;
  const std::string& last = parsed.components.back();
  return equalsIgnoringCase(std::string_view(last).substr(0, last.find('.')), "NUL");
}

std::string matchComponent(const std::string& hostDirectory, const std::string& component) {
  return entryLookup().spelling(hostDirectory, component).name;
}

ResolvedPath resolveHostPath(std::string_view dosPath) {
  if (cutAtNul(dosPath).empty()) return {};
  if (isNullDevice(dosPath)) return {"/dev/null"};
  DosPath parsed = parseDosPath(dosPath);
  std::string host = parsed.rooted ? "/" : "";
  bool absent = false;
  for (const std::string& component : parsed.components) {
    // "." and ".." are steps through the tree, not names to look up.
    const bool step = component == "." || component == "..";
    const auto spelt =
        step ? EntryLookup::Spelling{component} : entryLookup().spelling(host, component);
    host = joinHostPath(host, spelt.name);
    absent = spelt.absent;
  }
  return {host.empty() ? std::string(".") : std::move(host), absent};
}

std::string hostPath(std::string_view dosPath) { return resolveHostPath(dosPath).host; }

std::string absoluteHostPath(std::string_view dosPath) {
  const std::string host = hostPath(dosPath);
  if (host.empty() || host.front() == '/') return host;
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(host, error);
  return error ? std::string() : absolute.string();
}

}  // namespace dos
