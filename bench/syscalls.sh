#!/bin/sh
# System calls per upload of a kelpra run on COUNT described uploads, counted
# by `strace -c`: once for kelpra alone, once with -f for kelpra and every
# program it starts; the children's figures are the difference. Printed per
# upload: the stat family (newfstatat, statx, fstat, lstat, stat), readlink,
# getdents64, rt_sigaction and all calls, each with the calls that failed;
# then the same for the floor + flush (bench/floor.c -f) on the same uploads,
# what starting two programs with posix_spawn and a durable copy cost in
# calls whoever makes them.
#
#   bench/syscalls.sh [BIN_DIR] [COUNT]
#
# COUNT defaults to 1000; WORK (default a new directory under /var/tmp)
# holds the board. Needs strace and zip. KEEP=1 keeps strace's tables
# (WORK/own.strace, WORK/all.strace), every call named.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
bin=$(cd "${1:-build/bin}" && pwd)
n=${2:-1000}
work=${WORK:-$(mktemp -d /var/tmp/kelpra-syscalls.XXXXXX)}
mkdir -p "$work"
for tool in strace zip; do
  command -v "$tool" >/dev/null || { echo "needs $tool" >&2; exit 2; }
done

. "$here/bench_config.sh"
described_uploads "$work/masters/$n" "$n" u zip
bench_tools "$here" "$work/tools"

board() { # tree
  rm -rf "$1"
  mkdir -p "$1/files" "$1/failed" "$1/bin" "$1/incoming"
  cp -al "$work/masters/$n/." "$1/incoming/"
  config >"$1/kelpra.cfg" && ln -s "$bin/pkzip" "$1/bin/pkzip"
}

traced() { # output, strace options...
  out=$1
  shift
  board "$work/t"
  (cd "$work/t/incoming" && PATH="$bin:/usr/bin:/bin" strace "$@" -c -o "$out" \
    "$bin/kelpra" '..\KELPRA.CFG' >/dev/null 2>&1)
  got=$(ls "$work/t/files" | wc -l)
  [ "$got" -eq "$n" ] || { echo "$got of $n uploads reached the upload directory" >&2; exit 1; }
}
floor() { # output, strace options...
  out=$1
  shift
  board "$work/t"
  strace "$@" -c -o "$out" "$work/tools/floor" -f "$work/tools/empty" "$work/t/incoming" \
    "$work/t/files" "$work/t/FILES.BBS"
}
traced "$work/own.strace"
traced "$work/all.strace" -f
floor "$work/floor-own.strace"
floor "$work/floor-all.strace" -f
rm -rf "$work/t"

# strace -c's table: "% time, seconds, usecs/call, calls, [errors,] syscall".
# Prints "calls errors" of the named calls together.
count() { # table, syscall names...
  table=$1
  shift
  awk -v names=" $* " '
    /^-/ { body = !body; next }
    body && NF >= 5 {
      name = $NF; calls = $4; errors = (NF >= 6 ? $5 : 0)
      if (index(names, " " name " ")) { c += calls; e += errors }
    }
    END { printf "%d %d\n", c, e }' "$table"
}
total() { # table
  awk '$NF == "total" { printf "%d %d\n", $4, (NF >= 6 ? $5 : 0) }' "$1"
}

row() { # label, then calls and errors of kelpra and of the whole run
  awk -v l="$1" -v oc="$2" -v oe="$3" -v ac="$4" -v ae="$5" -v n="$n" 'BEGIN {
    printf "| %s | %.1f (%.1f failing) | %.1f (%.1f failing) | %.1f (%.1f failing) |\n", l,
      oc / n, oe / n, (ac - oc) / n, (ae - oe) / n, ac / n, ae / n }'
}

stats="newfstatat statx fstat lstat stat fstatat64 fstat64 lstat64 stat64"
table() { # label, own table, whole table
  echo "$1 on $n described uploads; calls per upload (of them failing)"
  echo
  echo "| calls | $1 | children | whole run |"
  echo '|---|---|---|---|'
  row "stat family" $(count "$2" $stats) $(count "$3" $stats)
  row "readlink" $(count "$2" readlink readlinkat) $(count "$3" readlink readlinkat)
  row "getdents64" $(count "$2" getdents64) $(count "$3" getdents64)
  row "rt_sigaction" $(count "$2" rt_sigaction) $(count "$3" rt_sigaction)
  row "all" $(total "$2") $(total "$3")
}
table kelpra "$work/own.strace" "$work/all.strace"
echo
table "floor + flush" "$work/floor-own.strace" "$work/floor-all.strace"
[ -n "${KEEP:-}" ] || rm -f "$work"/*.strace
