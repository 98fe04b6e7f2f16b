#pragma once
// Outside programs, each started with its arguments given one by one: no
// shell or command interpreter ever sees them, and none is split or looked
// into, so a host path with blanks or any other bytes is one argument.
//
// A program word without a directory is looked up in the host PATH
// directories (split at ":"), never in the current directory (an empty
// element, ".", or an element naming the current directory is passed over);
// in each directory, ignoring letter case, NAME.COM, NAME.EXE, NAME.BAT,
// then NAME; the first executable regular file wins. A program word with a
// directory is a DOS path (path.h); where that file does not exist, the same
// name without its ".EXE"/".COM" is tried. Standard input is the null
// device; standard output and error are this process's own unless sent to
// NUL. The call waits for the program.

#include <string>
#include <string_view>
#include <vector>

namespace dos {

class EntryLookup;

// `program` is a program word or a DOS program path, found by the rules
// above (from this process's current directory, whatever the program's
// own). Returns the exit status, or -1 when the program could not be found
// or started (silently).
struct ProgramRun {
  std::string program;
  bool located = false;  // `program` is a host path locateProgram gave
  std::vector<std::string> arguments;
  bool outputToNull = false;
  // This process's current directory as currentHostDirectory()
  // (current_directory.h) gave it a moment ago, so that a caller starting
  // several programs asks the host once; "" has it asked here.
  std::string currentDirectory = {};
  int workingDirectory = -1;  // an open host directory; -1 is this process's own
};
int runProgramWith(EntryLookup& lookup, const ProgramRun& run);

// Where a program word (or a DOS program path) leads, by the rules above:
// its host file ("" when there is none), and whether that file lies in the
// current directory. A run asks for the same programs again and again: an
// answer is kept and given again while the directories it was found
// through, and the file itself, stay as they were. `currentDirectory` is as
// for ProgramRun.
struct ProgramFound {
  std::string hostPath;
  bool inCurrentDirectory = false;
};
ProgramFound locateProgram(EntryLookup& lookup, std::string_view programWord,
                           const std::string& currentDirectory = {});

// The host file that a program word (or a DOS program path) would start, by the rules above; ""
// when there is none.
std::string programLocation(EntryLookup& lookup, std::string_view programWord);

}  // namespace dos
