#!/bin/sh
# Where a kelpra run's time goes, phase by phase, at COUNTS described
# uploads: uprobes (tracefs) on the entries and returns of kelpra's
# top-level steps, in a copy of the binary made for this script, and the
# kernel's process events, recorded with `perf record`. Per phase the median
# over RUNS runs, in ms:
#   start-up       exec to main: the loader, the C and C++ runtimes
#   setup          main to the batch: the directory lock, the terminal
#   configuration  the configuration found and read, the file list made
#   room           the private work room, the sweep of staged files in the
#                  upload and failed directories, the notes (PATH checked)
#   scan           the scan of the incoming directory, to the first upload
#   uploads        the first upload to the last one's end; per upload, and
#                  the share of it spent in the outside programs (from their
#                  fork to their exit)
#   end            the run's record, the room removed, to the exit
# then the floor (bench/floor.c -f) at the same count, its whole run and its
# children's share per upload. Each probe hit costs a few microseconds,
# counted in its phase.
#
#   bench/fixed_cost.sh [BIN_DIR]
#
# COUNTS (default "10 100"), RUNS (default 20), WORK (default a new
# directory under /var/tmp: the disk), SHM (default a new directory under
# /dev/shm; empty: none). Needs root, perf, zip, and tracefs at
# /sys/kernel/tracing.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
bin=$(cd "${1:-build/bin}" && pwd)
counts=${COUNTS:-10 100}
runs=${RUNS:-20}
work=${WORK:-$(mktemp -d /var/tmp/kelpra-fixed.XXXXXX)}
if [ -z "${SHM+set}" ] && [ -d /dev/shm ]; then shm=$(mktemp -d /dev/shm/kelpra-fixed.XXXXXX); else shm=${SHM:-}; fi
mkdir -p "$work" ${shm:+"$shm"}
tracing=/sys/kernel/tracing
for tool in perf zip nm; do
  command -v "$tool" >/dev/null || { echo "needs $tool" >&2; exit 2; }
done
[ -w "$tracing/uprobe_events" ] || { echo "needs root and tracefs at $tracing" >&2; exit 2; }

. "$here/bench_config.sh"
bench_tools "$here" "$work/tools"

# The probes go on a copy, so that no other kelpra on the machine hits them.
probed="$work/kelpra-probed"
cp "$bin/kelpra" "$probed"
group=kelpra_bench
unprobe() {
  grep "^[pr]:$group/" "$tracing/uprobe_events" 2>/dev/null | cut -d' ' -f1 | cut -d: -f2 |
    while read -r event; do echo "-:$event" >>"$tracing/uprobe_events"; done
}
trap unprobe EXIT
unprobe
# probe KIND NAME SYMBOL-PATTERN: p (entry) or r (return) at the text
# symbol matching the pattern; the text segment's file offsets are its
# addresses, as in every PIE that ld links.
probe() {
  address=$(nm "$probed" | awk -v p="$3" '$2 == "T" && $3 ~ p { print $1; exit }')
  [ -n "$address" ] || { echo "no symbol like $3 in kelpra" >&2; exit 1; }
  echo "$1:$group/$2 $probed:0x$address" >>"$tracing/uprobe_events"
}
subsystem='^_ZN5batch22RealSubsystemInterface'
probe p main '^main$'
probe p batch '^_ZN5batch8runBatch.*RunRecordE$'
probe r batchEnd '^_ZN5batch8runBatch.*RunRecordE$'
probe p prepare "${subsystem}10prepareRun"
probe r prepareEnd "${subsystem}10prepareRun"
probe p upload "${subsystem}19archiveBeingWritten"

board() { # root, tree, count
  rm -rf "$2"
  mkdir -p "$2/files" "$2/failed" "$2/bin" "$2/incoming"
  cp -al "$1/masters/$3/." "$2/incoming/"
  config >"$2/kelpra.cfg" && ln -s "$bin/pkzip" "$2/bin/pkzip"
  sync
}

events="-e $group:* -e sched:sched_process_exec -e sched:sched_process_fork -e sched:sched_process_exit"

# One traced run: its events as "seconds event" and perf script's line
# ("pid time: group:event: detail").
traced() { # output, directory, command...
  out=$1 dir=$2
  shift 2
  (cd "$dir" && PATH="$bin:/usr/bin:/bin" perf record -a -q $events -o "$out.data" -- "$@" \
    >/dev/null 2>&1)
  perf script -i "$out.data" -F time,event,pid,trace 2>/dev/null |
    awk '{ t = $2; sub(":$", "", t); e = $3; sub(":$", "", e); sub(".*:", "", e)
           print t, e, $0 }' >"$out"
  rm -f "$out.data"
}

# awk, reading a system-wide record: the run is the process that executed
# PROGRAM, from that exec to its exit; its children are the processes it
# forked, each from its fork to its exit (children: their sum).
follow='
  { t = $1; e = $2 }
  function field(name) { match($0, name "=[0-9]+"); return substr($0, RSTART + length(name) + 1, RLENGTH - length(name) - 1) }
  e == "sched_process_exec" && !start && index($0, "filename=" program " ") { start = t; self = field("pid") }
  e == "sched_process_fork" && self != "" && field("pid") == self { forked[field("child_pid")] = t }
  e == "sched_process_exit" && self != "" {
    p = field("pid")
    if (p == self) exited = t
    else if (p in forked) { children += t - forked[p]; delete forked[p] }
  }
'

# The phases of one kelpra run, in ms: startup setup configuration room scan
# uploads per_upload children_per_upload end total.
phases() { # events file, count, program
  awk -v n="$2" -v program="$3" "$follow"'
    e == "main" { main = t }
    e == "batch" { batch = t }
    e == "prepare" { prepare = t }
    e == "prepareEnd" { prepared = t }
    e == "upload" { if (!first) first = t }
    e == "batchEnd" { ended = t }
    END {
      ms = 1000
      printf "%.3f %.3f %.3f %.3f %.3f %.3f %.4f %.4f %.3f %.3f\n", (main - start) * ms,
        (batch - main) * ms, (prepare - batch) * ms, (prepared - prepare) * ms,
        (first - prepared) * ms, (ended - first) * ms, (ended - first) * ms / n,
        children * ms / n, (exited - ended) * ms, (exited - start) * ms
    }' "$1"
}

# The floor's run in ms: total and its children per upload.
floor_phases() { # events file, count, program, program
  awk -v n="$2" -v program="$3" "$follow"'
    END { printf "%.3f %.4f\n", (exited - start) * 1000, children * 1000 / n }' "$1"
}

# Column-wise medians of the lines of a file of numbers.
medians() {
  awk '{ for (i = 1; i <= NF; ++i) v[i, NR] = $i; if (NF > cols) cols = NF }
    END { for (i = 1; i <= cols; ++i) {
      for (r = 1; r <= NR; ++r) a[r] = v[i, r]
      for (x = 2; x <= NR; ++x) for (y = x; y > 1 && a[y - 1] > a[y]; --y) { s = a[y]; a[y] = a[y - 1]; a[y - 1] = s }
      m = NR % 2 ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2
      printf "%s%s", (i > 1 ? " " : ""), m }
      printf "\n" }' "$1"
}

where() { # root, label
  root=$1 label=$2
  for n in $counts; do
    described_uploads "$root/masters/$n" "$n" u zip
    : >"$root/phases" && : >"$root/floor"
    i=0
    while [ "$i" -lt "$runs" ]; do
      board "$root" "$root/t" "$n"
      traced "$root/events" "$root/t/incoming" "$probed" '..\KELPRA.CFG'
      got=$(ls "$root/t/files" | wc -l)
      [ "$got" -eq "$n" ] || { echo "$got of $n uploads reached the upload directory" >&2; exit 1; }
      phases "$root/events" "$n" "$probed" >>"$root/phases"
      board "$root" "$root/t" "$n"
      traced "$root/events" "$root/t" "$work/tools/floor" -f "$work/tools/empty" \
        "$root/t/incoming" "$root/t/files" "$root/t/FILES.BBS"
      floor_phases "$root/events" "$n" "$work/tools/floor" >>"$root/floor"
      i=$((i + 1))
    done
    set -- $(medians "$root/phases") $(medians "$root/floor")
    printf '| %s | %s | %.2f | %.2f | %.2f | %.2f | %.2f | %.1f | %.3f (%.3f) | %.2f | %.1f | %.1f | %.3f |\n' \
      "$label" "$n" "$1" "$2" "$3" "$4" "$5" "$6" "$7" "$8" "$9" "${10}" "${11}" "${12}"
  done
  rm -rf "$root/t" "$root/events"
}

echo "cores: $(nproc); runs: $runs; medians in ms; disk: $work ($(df -T "$work" | awk 'NR==2 {print $2}')); tmpfs: ${shm:-none}"
echo
echo '| where | uploads | start-up | setup | configuration | room | scan | uploads | per upload (children) | end | kelpra | floor+flush | floor per upload children |'
echo '|---|---|---|---|---|---|---|---|---|---|---|---|---|'
where "$work" disk
[ -z "$shm" ] || where "$shm" tmpfs
