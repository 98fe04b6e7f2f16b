#include "dos/exec.h"

#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "dos/clock.h"
#include "dos/current_directory.h"
#include "dos/environment.h"
#include "dos/host_spawn.h"
#include "dos/path.h"
#include "dos/text.h"
#include "names/entry_lookup.h"

namespace dos {

namespace {

bool hasDirectory(std::string_view word) {
  return word.find_first_of("\\/:") != std::string_view::npos;
}

// The program file `word` names in `directory`: in each directory, ignoring
// letter case, NAME.COM, NAME.EXE, NAME.BAT, then NAME. Where several entries
// give one candidate, the exact name goes first, then byte order, so a run
// always picks the same file. The directory's index serves all four.
std::string findInDirectory(EntryLookup& lookup, const std::string& directory,
                            const std::string& word) {
  for (const char* suffix : {".COM", ".EXE", ".BAT", ""}) {
    const std::string name = word + suffix;
    std::vector<std::string> found = lookup.twins(directory, name);
    std::stable_partition(found.begin(), found.end(),
                          [&](const std::string& entry) { return entry == name; });
    for (const std::string& entry : found) {
      std::string candidate = directory + "/" + entry;
      if (isExecutableFile(candidate)) return candidate;
    }
  }
  return "";
}

// The non-empty elements of the host PATH, in order.
std::vector<std::string> hostPathElements() {
  std::vector<std::string> elements;
  const std::string pathVariable = environmentValue("PATH");
  std::string_view rest = pathVariable;
  while (!rest.empty()) {
    const std::size_t colon = rest.find(':');
    if (colon != 0) elements.emplace_back(rest.substr(0, colon));
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return elements;
}

// The program search of the command interpreter, over the host PATH only.
// Uploads arrive in the current directory, so no element that leads there
// is searched.
std::string findProgramOnHostPath(EntryLookup& lookup, const std::string& word) {
  const std::vector<std::string> elements = hostPathElements();
  if (elements.empty()) return "";
  const std::string currentDirectory = canonicalHostPath(currentHostDirectory());
  for (const std::string& element : elements) {
    const std::string resolved = canonicalHostPath(element);
    // A relative element is read from the current directory, so none that
    // leads into it is trusted; an absolute one only when it is the current
    // directory itself.
    const bool passedOver = element.front() == '/'
                                ? resolved == currentDirectory
                                : isWithinHostDirectory(resolved, currentDirectory);
    if (!resolved.empty() && !passedOver) {
      std::string program = findInDirectory(lookup, element, word);
      if (!program.empty()) return program;
    }
  }
  return "";
}

// A DOS path to a program; "PKZIP.EXE" may be installed as "pkzip".
std::string findWithDirectory(EntryLookup& lookup, std::string_view dosPath) {
  std::string mapped = hostPath(lookup, dosPath);
  if (!mapped.empty() && isExecutableFile(mapped)) return mapped;
  if (dosPath.size() > 4) {
    const std::string_view extension = dosPath.substr(dosPath.size() - 4);
    if (equalsIgnoringCase(extension, ".EXE") || equalsIgnoringCase(extension, ".COM")) {
      mapped = hostPath(lookup, dosPath.substr(0, dosPath.size() - 4));
      if (!mapped.empty() && isExecutableFile(mapped)) return mapped;
    }
  }
  return "";
}

// What a directory or file looked like when a search looked at it: a
// search holds while everything it looked at is as it was.
// A watched directory reports every change of its names, so its count of
// changes stands for its times.
struct Identity {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  mode_t mode = 0;
  FileTime modified;
  FileTime changed;
  std::optional<uint64_t> watchedChanges;
  bool operator==(const Identity&) const = default;
};

Identity identityOf(EntryLookup& lookup, const std::string& path, bool directory) {
  struct stat status {};
  Identity identity;
  if (directory) {
    identity.watchedChanges = lookup.watchedChanges(path);
    if (identity.watchedChanges) {
      identity.exists = true;
      return identity;
    }
  }
  if (::stat(path.c_str(), &status) != 0) return identity;
  return {true,
          status.st_dev,
          status.st_ino,
          status.st_mode,
          {status.st_mtim.tv_sec, status.st_mtim.tv_nsec},
          {status.st_ctim.tv_sec, status.st_ctim.tv_nsec},
          std::nullopt};
}

// The directories a search looked at, then the program it found.
using LookedAt = std::vector<std::pair<std::string, Identity>>;

// A program found once, and what it was found through.
struct Located {
  uint64_t lookup = 0;  // the lookup whose counts of changes it holds
  std::string key;      // the word, PATH and the current directory of the search
  ProgramFound found;
  LookedAt lookedAt;
};

bool unchanged(EntryLookup& lookup, const LookedAt& lookedAt) {
  for (std::size_t i = 0; i < lookedAt.size(); ++i) {
    const auto& [path, identity] = lookedAt[i];
    if (!(identityOf(lookup, path, i + 1 < lookedAt.size()) == identity)) return false;
  }
  return true;
}

// A run starts the same two programs for every upload: each is searched
// for once, and again only when a directory it was found through changes.
std::vector<Located>& locatedPrograms() {
  static std::vector<Located> located;
  return located;
}

// This process's current directory, as the caller gave it or asked now.
std::string currentDirectoryOf(const std::string& given) {
  return given.empty() ? currentHostDirectory() : given;
}

std::string searchKey(std::string_view word, const std::string& currentDirectory) {
  return std::string(word) + '\n' + environmentValue("PATH") + '\n' +
         currentDirectoryOf(currentDirectory);
}

// The directories the search for `word` looks at up to `program`, and the
// program itself.
LookedAt lookedAt(EntryLookup& lookup, std::string_view word, const std::string& program) {
  std::vector<std::string> paths;
  if (hasDirectory(word)) {
    // Its directory, and the one holding that, whose names map the text.
    paths = {hostParentDirectory(program), hostParentDirectory(hostParentDirectory(program))};
  } else {
    const std::string home = hostParentDirectory(program);
    for (const std::string& element : hostPathElements()) {
      paths.push_back(element);
      if (element == home) break;
    }
  }
  paths.push_back(program);
  LookedAt identities;
  for (std::size_t i = 0; i < paths.size(); ++i)
    identities.emplace_back(paths[i], identityOf(lookup, paths[i], i + 1 < paths.size()));
  return identities;
}

ProgramFound search(EntryLookup& lookup, std::string_view word) {
  ProgramFound found;
  if (word.empty()) return found;
  found.hostPath = hasDirectory(word) ? findWithDirectory(lookup, word)
                                      : findProgramOnHostPath(lookup, std::string(word));
  if (found.hostPath.empty()) return found;
  const std::string here = canonicalHostPath(currentHostDirectory());
  found.inCurrentDirectory =
      !here.empty() && canonicalHostPath(hostParentDirectory(found.hostPath)) == here;
  return found;
}

// A change within the same clock tick as the last one leaves the times as
// they were: only what settled a while ago can vouch for an answer.
bool settled(const LookedAt& identities) {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  for (const auto& [path, identity] : identities) {
    if (identity.exists &&
        (identity.changed.seconds >= now.tv_sec - 2 || identity.modified.seconds >= now.tv_sec - 2))
      return false;
  }
  return true;
}

}  // namespace

ProgramFound locateProgram(EntryLookup& lookup, std::string_view word,
                           const std::string& currentDirectory) {
  const std::string key = searchKey(word, currentDirectory);
  std::vector<Located>& located = locatedPrograms();
  for (Located& known : located) {
    if (known.key != key) continue;
    if (known.lookup == lookup.identity() && unchanged(lookup, known.lookedAt)) return known.found;
    known = located.back();
    located.pop_back();
    break;
  }
  ProgramFound found = search(lookup, word);
  // A program not found is searched for again each time: it may be
  // installed at any moment.
  if (found.hostPath.empty()) return found;
  auto identities = lookedAt(lookup, word, found.hostPath);
  if (settled(identities))
    located.push_back({lookup.identity(), key, found, std::move(identities)});
  return found;
}

int runProgramWith(EntryLookup& lookup, const ProgramRun& run) {
  std::string program =
      run.located ? run.program : locateProgram(lookup, run.program, run.currentDirectory).hostPath;
  if (program.empty()) return -1;
  // Found from here, started from wherever the program works.
  if (run.workingDirectory >= 0 && program.front() != '/') {
    program = absoluteFrom(currentDirectoryOf(run.currentDirectory), program);
    if (program.empty()) return -1;
  }
  std::vector<std::string> arguments;
  arguments.reserve(run.arguments.size() + 1);
  arguments.push_back(program);
  arguments.insert(arguments.end(), run.arguments.begin(), run.arguments.end());
  return spawnAndWait(program, arguments,
                      {.outputToNull = run.outputToNull, .workingDirectory = run.workingDirectory});
}

std::string programLocation(EntryLookup& lookup, std::string_view programWord) {
  return locateProgram(lookup, programWord).hostPath;
}

}  // namespace dos
