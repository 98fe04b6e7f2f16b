#pragma once
// Outside programs. No shell or command interpreter ever sees a text given
// here: the host layer carries the line out itself.
//
// A line is split at blanks into words. A final "> NUL" (">NUL" too) sends
// the program's standard output to the null device. The first word is the
// program, the rest its arguments. A program word without a directory is
// looked up in the host PATH directories (split at ":"), never in the current
// directory (an empty element, ".", or an element naming the current
// directory is passed over); in each directory, ignoring letter case,
// NAME.COM, NAME.EXE, NAME.BAT, then NAME; the first executable regular file
// wins. A program word with a directory is a DOS path (path.h); where that
// file does not exist, the same name without its ".EXE"/".COM" is tried.
// Standard input is the null device; standard output and error are this
// process's own unless sent to NUL. The call waits for the program.

#include <string>
#include <string_view>

namespace dos {

// The environment variable in which a program is told the DOS names (blank
// separated) that the caller has just made sure no entry of the current
// directory holds in any letter case, so that a program which would look for
// one under another case (the stand-ins) need not. A program may ignore it;
// one that trusts it only spares itself a search, and the name is still
// checked as written. Never passed on from this process's own environment.
inline constexpr std::string_view freeNamesVariable = "KELPRA_FREE_NAMES";

// As the command interpreter would run it. Returns the exit status, or -1
// when the program could not be found or started (silently). `freeNames`
// goes to the program in freeNamesVariable.
int runCommandLine(std::string_view commandLine, std::string_view freeNames = {});

// The program file at `dosProgramPath` started directly; `argumentText`
// split at blanks gives its arguments.
int runProgram(std::string_view dosProgramPath, std::string_view argumentText);

// The host file that a program word of a command line (or a DOS program
// path) would start, by the rules above; "" when there is none.
std::string programLocation(std::string_view programWord);

}  // namespace dos
