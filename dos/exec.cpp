#include "dos/exec.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "dos/entry_lookup.h"
#include "dos/environment.h"
#include "dos/host_spawn.h"
#include "dos/path.h"
#include "dos/text.h"

namespace dos {

namespace {

namespace fs = std::filesystem;

// Takes a final "> NUL" or ">NUL" off the words; true when there was one.
bool takeNullRedirection(std::vector<std::string>& words) {
  const std::size_t count = words.size();
  if (count >= 2 && words[count - 2] == ">" && equalsIgnoringCase(words[count - 1], "NUL")) {
    words.resize(count - 2);
    return true;
  }
  if (count >= 1 && equalsIgnoringCase(words[count - 1], ">NUL")) {
    words.resize(count - 1);
    return true;
  }
  return false;
}

bool hasDirectory(std::string_view word) {
  return word.find_first_of("\\/:") != std::string_view::npos;
}

std::string canonicalOrEmpty(const fs::path& path) {
  std::error_code error;
  fs::path resolved = fs::canonical(path, error);
  return error ? std::string() : resolved.string();
}

// The program file `word` names in `directory`: in each directory, ignoring
// letter case, NAME.COM, NAME.EXE, NAME.BAT, then NAME. Where several entries
// give one candidate, the exact name goes first, then byte order, so a run
// always picks the same file. The directory's index serves all four.
std::string findInDirectory(const std::string& directory, const std::string& word) {
  for (const char* suffix : {".COM", ".EXE", ".BAT", ""}) {
    const std::string name = word + suffix;
    std::vector<std::string> found = entryLookup().twins(directory, name);
    std::stable_partition(found.begin(), found.end(),
                          [&](const std::string& entry) { return entry == name; });
    for (const std::string& entry : found) {
      std::string candidate = directory + "/" + entry;
      if (isExecutableFile(candidate)) return candidate;
    }
  }
  return "";
}

// True for `directory` itself and everything below it.
bool isWithin(const std::string& path, const std::string& directory) {
  if (directory.empty()) return false;
  if (path == directory) return true;
  const std::string prefix = directory.back() == '/' ? directory : directory + "/";
  return path.compare(0, prefix.size(), prefix) == 0;
}

// The program search of the command interpreter, over the host PATH only.
// Uploads arrive in the current directory, so no element that leads there
// is searched.
std::string findProgramOnHostPath(const std::string& word) {
  const std::string pathVariable = environmentValue("PATH");
  if (pathVariable.empty()) return "";
  std::error_code noCurrentDirectory;
  const std::string currentDirectory = canonicalOrEmpty(fs::current_path(noCurrentDirectory));

  std::string_view rest = pathVariable;
  while (true) {
    const std::size_t colon = rest.find(':');
    const std::string element(rest.substr(0, colon));
    if (!element.empty()) {
      const std::string resolved = canonicalOrEmpty(element);
      // A relative element is read from the current directory, so none that
      // leads into it is trusted; an absolute one only when it is the current
      // directory itself.
      const bool passedOver = element.front() == '/' ? resolved == currentDirectory
                                                     : isWithin(resolved, currentDirectory);
      if (!resolved.empty() && !passedOver) {
        std::string program = findInDirectory(element, word);
        if (!program.empty()) return program;
      }
    }
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return "";
}

// A DOS path to a program; "PKZIP.EXE" may be installed as "pkzip".
std::string findWithDirectory(std::string_view dosPath) {
  std::string mapped = hostPath(dosPath);
  if (!mapped.empty() && isExecutableFile(mapped)) return mapped;
  if (dosPath.size() > 4) {
    const std::string_view extension = dosPath.substr(dosPath.size() - 4);
    if (equalsIgnoringCase(extension, ".EXE") || equalsIgnoringCase(extension, ".COM")) {
      mapped = hostPath(dosPath.substr(0, dosPath.size() - 4));
      if (!mapped.empty() && isExecutableFile(mapped)) return mapped;
    }
  }
  return "";
}

std::string findProgram(std::string_view word) {
  if (word.empty()) return "";
  return hasDirectory(word) ? findWithDirectory(word) : findProgramOnHostPath(std::string(word));
}

}  // namespace

int runProgramWith(const ProgramRun& run) {
  std::string program = findProgram(run.program);
  if (program.empty()) return -1;
  // Found from here, started from wherever the program works.
  if (!run.workingDirectory.empty() && program.front() != '/') {
    std::error_code error;
    program = fs::absolute(program, error).string();
    if (error) return -1;
  }
  std::vector<std::string> arguments;
  arguments.reserve(run.arguments.size() + 1);
  arguments.push_back(program);
  arguments.insert(arguments.end(), run.arguments.begin(), run.arguments.end());
  return spawnAndWait(program, arguments,
                      {.outputToNull = run.outputToNull, .workingDirectory = run.workingDirectory});
}

int runCommandLine(std::string_view commandLine) {
  std::vector<std::string> words = splitAtBlanks(commandLine);
  const bool outputToNull = takeNullRedirection(words);
  if (words.empty()) return -1;
  ProgramRun run;
  run.program = words.front();
  run.arguments.assign(words.begin() + 1, words.end());
  run.outputToNull = outputToNull;
  return runProgramWith(run);
}

int runProgram(std::string_view dosProgramPath, std::string_view argumentText) {
  ProgramRun run;
  run.program = dosProgramPath;
  run.arguments = splitAtBlanks(argumentText);
  return runProgramWith(run);
}

std::string programLocation(std::string_view programWord) { return findProgram(programWord); }

}  // namespace dos
