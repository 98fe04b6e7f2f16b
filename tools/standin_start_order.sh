#!/bin/sh
# Writes the functions a start of the stand-ins runs, in the order they first
# run, one linkage name a line: the list the linker lays out first (see
# CMakeLists.txt), so that a start touches a few pages of code instead of a
# page or two for every function of the C library's start-up it calls.
#
#   tools/standin_start_order.sh BIN_DIR > tools/standin_start_order.txt
#
# BIN_DIR holds pkunzip and pkzip as built. Each is single-stepped (ptrace)
# through the runs a batch asks of it: FILE_ID.DIZ extracted from a stored
# and from a deflated member, and compared with the same bytes. Needs cc,
# nm and python3; run it again when the start-up has changed much (a name
# the linker does not find is passed over).
set -eu
bin=$(cd "$1" && pwd)
source=$(cd "$(dirname "$0")/.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

cat >"$scratch/step.c" <<'C'
#include <stdio.h>
#include <sys/ptrace.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>
/* step OUT PROGRAM ARGUMENT...: every instruction address PROGRAM runs, to OUT. */
int main(int argc, char** argv) {
  FILE* out = fopen(argv[1], "w");
  const pid_t child = fork();
  if (child == 0) {
    ptrace(PTRACE_TRACEME, 0, 0, 0);
    execv(argv[2], argv + 2);
    _exit(127);
  }
  int status = 0;
  waitpid(child, &status, 0);
  while (!WIFEXITED(status) && !WIFSIGNALED(status)) {
    struct user_regs_struct registers;
    ptrace(PTRACE_GETREGS, child, 0, &registers);
    fprintf(out, "%llx\n", (unsigned long long)registers.rip);
    if (ptrace(PTRACE_SINGLESTEP, child, 0, 0) != 0) break;
    waitpid(child, &status, 0);
  }
  return fclose(out) != 0 || argc < 3;
}
C
cc -O2 -o "$scratch/step" "$scratch/step.c"

mkdir "$scratch/room"
cd "$scratch/room"
for archive in DIZ.ZIP JAVA.ZIP; do
  cp "$source/archives/testdata/$archive" "$scratch/$archive"
  "$scratch/step" "$scratch/pkunzip-$archive.trace" "$bin/pkunzip" -e "$scratch/$archive" FILE_ID.DIZ
  "$scratch/step" "$scratch/pkzip-$archive.trace" "$bin/pkzip" -#E "$scratch/$archive" FILE_ID.DIZ
done

python3 - "$bin" "$scratch" <<'PY'
import bisect, glob, subprocess, sys
bin_dir, scratch = sys.argv[1], sys.argv[2]
order, seen = [], set()
for program in ("pkunzip", "pkzip"):
    listing = subprocess.run(["nm", "-n", f"{bin_dir}/{program}"], capture_output=True, text=True)
    symbols = [(int(fields[0], 16), fields[2]) for fields in map(str.split, listing.stdout.splitlines())
               if len(fields) == 3 and fields[1] in "tTWwiI"]
    starts = [start for start, _ in symbols]
    for trace in sorted(glob.glob(f"{scratch}/{program}-*.trace")):
        for line in open(trace):
            at = bisect.bisect_right(starts, int(line, 16)) - 1
            if at >= 0 and symbols[at][1] not in seen:
                seen.add(symbols[at][1])
                order.append(symbols[at][1])
print("\n".join(order))
PY
