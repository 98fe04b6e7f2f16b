#!/bin/sh
# Whole batches of small described uploads, the contenders timed interleaved
# (bench/interleave.c -a: published, stand-ins, floor, floor+flush, kelpra,
# peer+sync, peer, then the same backwards, round after round), each run
# after its own untimed preparation. kelpra runs between the two runs it has
# targets against, so that each pair's two runs are seconds apart, not the
# minute the two peers take:
#   kelpra       kelpra with the stand-in PKUNZIP (on PATH) and PKZIP (line 6),
#                its private room (TMPDIR) on the file system being measured
#   floor        bench/floor.c: per upload two starts of a static empty
#                program, one line appended to the file list, one copy in the
#                kernel, the delete of the source
#   floor+flush  the floor with the flushes a kelpra run makes per described
#                upload: the file list, the copy, the copy's directory
#   published    floor+flush that also writes the copy under a temporary name
#                and renames it (RENAME_NOREPLACE), as kelpra must publish a
#                copy; reported beside the targets, which are against the two
#                floors above
#   stand-ins    published with the real stand-ins doing their work in a
#                room on the same file system (floor -s), as kelpra has them
#                do it: kelpra over it is kelpra's own cost (reported)
#   peer         bench/peer_batch.sh, the same job with unzip, zip, coreutils
#   peer+sync    the peer flushing each copy and its directory (SYNC=1)
# Each batch size runs on the disk (WORK) and again on a tmpfs (SHM).
#
# Then the peak memory (/usr/bin/time -v, maximum resident set) of whole runs
# at MEMORY_COUNTS uploads: the run as a whole (the largest process of it),
# and, through wrappers that time each outside program on its own, the
# largest stand-in.
#
#   bench/batch_bench.sh [BIN_DIR]
#
# COUNTS (default "10 100 1000"), ROUNDS (default 10, after one warm-up
# round), MEMORY_COUNTS (default "10 10000"; empty for none), WORK (default a
# new directory under /var/tmp), SHM (default a new directory under
# /dev/shm; empty: no tmpfs runs). Exits 1 when a target is not met.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
bin=$(cd "${1:-build/bin}" && pwd)
counts=${COUNTS:-10 100 1000}
rounds=${ROUNDS:-10}
memory_counts=${MEMORY_COUNTS-10 10000}
. "$here/bench_config.sh"
bench_setup "$here" batch zip unzip bc cc

# ROOT/masters/N/: N small uploads, each with a two-line FILE_ID.DIZ and 2 kB
# of data; made once and kept.
masters() { # root, count
  described_uploads "$1/masters/$2" "$2" u zip
}

# prepare.sh TREE COUNT: checks the last run's tree (every upload reached the
# upload directory), puts it aside and makes a fresh board whose uploads are
# hard links to the masters, then writes everything out, so that no run pays
# for the writes of the one before. Trees are put aside, not deleted, until
# every timed batch has run: on ext4 without a journal every new inode is
# allocated past each inode freed within the last dirty_expire_centisecs (600 s
# on some machines), one by one, so a deletion would slow every create of the
# batches after it.
drivers() { # root
  cat >"$1/prepare.sh" <<EOF
#!/bin/sh
set -e
if [ -d "\$1" ]; then
  got=\$(ls "\$1/files" | wc -l)
  [ "\$got" -eq "\$2" ] || { echo "\$1: \$got of \$2 uploads reached the upload directory" >&2; exit 1; }
  mkdir -p "$1/trash" && mv "\$1" "$1/trash/\$(basename "\$1").\$\$"
fi
mkdir -p "\$1/files" "\$1/failed" "\$1/bin" "\$1/incoming" "\$1/tmp"
cp -al "$1/masters/\$2/." "\$1/incoming/"
cp "$1/kelpra.cfg" "\$1/" && ln -s "$bin/pkzip" "\$1/bin/pkzip"
sync
EOF
  config >"$1/kelpra.cfg"
}

# One batch size on one file system, the seven contenders interleaved.
batch() { # root, label, count
  root=$1 label=$2 n=$3
  masters "$root" "$n"
  t="$root/t"
  mkdir -p "$root/trash"
  for tree in "$t"-*; do [ ! -e "$tree" ] || mv "$tree" "$root/trash/${tree##*/}.$$"; done
  "$tools/interleave" -a -r "$rounds" -w 1 -s "$root/summary-$n" -t "$root/raw-$n" -- \
    published "sh $root/prepare.sh $t-published $n" \
    "$tools/floor -f -p $tools/empty $t-published/incoming $t-published/files $t-published/FILES.BBS" \
    stand-ins "sh $root/prepare.sh $t-standins $n" \
    "$tools/floor -f -p -s $t-standins/tmp $bin $t-standins/incoming $t-standins/files $t-standins/FILES.BBS" \
    floor "sh $root/prepare.sh $t-floor $n" \
    "$tools/floor $tools/empty $t-floor/incoming $t-floor/files $t-floor/FILES.BBS" \
    floor+flush "sh $root/prepare.sh $t-flush $n" \
    "$tools/floor -f $tools/empty $t-flush/incoming $t-flush/files $t-flush/FILES.BBS" \
    kelpra "sh $root/prepare.sh $t-kelpra $n" \
    "-C $t-kelpra/incoming PATH=$bin:/usr/bin:/bin TMPDIR=$t-kelpra/tmp $bin/kelpra ..\\KELPRA.CFG" \
    peer+sync "sh $root/prepare.sh $t-peersync $n" \
    "-C $t-peersync/incoming SYNC=1 $here/peer_batch.sh ../FILES.BBS ../files ../failed" \
    peer "sh $root/prepare.sh $t-peer $n" \
    "-C $t-peer/incoming $here/peer_batch.sh ../FILES.BBS ../files ../failed" \
    >"$root/rounds-$n"
  for who in kelpra floor flush published standins peer peersync; do
    sh "$root/prepare.sh" "$t-$who" "$n" && mv "$t-$who" "$root/trash/$n-$who"
  done
  s="$root/summary-$n"
  med() { awk -v w="$1" '$1 == "median" && $2 == w { printf "%.1f", $3 * 1000 }' "$s"; }
  # ratio A B: the pair-by-pair median of A's time over B's, and its range.
  pairs() { awk -v a="$1" -v b="$2" '$1 == "ratio" && $2 == a && $3 == b {
    printf "%.2f (%.2f-%.2f)", $5, $6, $7 }' "$s"; }
  printf '| %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |\n' "$label" "$n" \
    "$(med kelpra)" "$(med floor)" "$(med floor+flush)" "$(med published)" "$(med stand-ins)" \
    "$(med peer)" "$(med peer+sync)" "$(pairs kelpra floor)" "$(pairs kelpra floor+flush)" \
    "$(pairs kelpra published)" "$(pairs kelpra stand-ins)" "$(pairs peer kelpra)" \
    "$(pairs peer+sync kelpra)"
  [ "$n" -eq 1000 ] || return 0
  # The targets at 1,000 uploads: within 1.25x of the floor + flush on the
  # disk and of the floor on tmpfs, at the median; at least 8 times faster
  # than the flushing peer in every pair.
  floor=floor+flush
  [ "$label" = tmpfs ] && floor=floor
  verdicts="$verdicts$(awk -v l="$label" -v f="$floor" '
    $1 == "ratio" && $2 == "kelpra" && $3 == f {
      printf "%s: kelpra/%s %.2f at the median (target 1.25): %s\n", l, f, $5, ($5 <= 1.25 ? "met" : "NOT MET") }
    $1 == "ratio" && $2 == "kelpra" && $3 == "published" {
      printf "%s: kelpra/published %.2f at the median (reported; no target)\n", l, $5 }
    $1 == "ratio" && $2 == "kelpra" && $3 == "stand-ins" {
      printf "%s: kelpra/stand-ins %.2f at the median (reported; no target)\n", l, $5 }
    $1 == "ratio" && $2 == "peer+sync" && $3 == "kelpra" {
      printf "%s: peer+sync/kelpra %.2f in the worst pair (target 8): %s\n", l, $6, ($6 >= 8 ? "met" : "NOT MET") }' "$s")
"
}

# Wrappers in place of the stand-ins, each recording its program's own peak.
wrappers() { # root
  mkdir -p "$1/wrap"
  for program in pkunzip pkzip; do
    printf '#!/bin/sh\nexec /usr/bin/time -a -o "%s/standins.rss" -f %%M "%s/%s" "$@"\n' \
      "$1" "$bin" "$program" >"$1/wrap/$program"
    chmod +x "$1/wrap/$program"
  done
}

peak() { sed -n 's/.*Maximum resident set size (kbytes): *//p' "$1"; }

memory() { # root, count
  root=$1 n=$2
  masters "$root" "$n"
  rm -rf "$root/t-mem"
  # The run as it is: the kernel gives time the largest peak of kelpra and
  # of every program kelpra waited for.
  sh "$root/prepare.sh" "$root/t-mem" "$n"
  (cd "$root/t-mem/incoming" && PATH="$bin:/usr/bin:/bin" /usr/bin/time -v -o "$root/run.time" \
    "$bin/kelpra" '..\KELPRA.CFG' >/dev/null 2>&1)
  whole=$(peak "$root/run.time")
  # The same run with each stand-in timed on its own: when the largest of
  # them is below the whole run's figure, that figure is kelpra's own.
  wrappers "$root"
  : >"$root/standins.rss"
  sh "$root/prepare.sh" "$root/t-mem" "$n"
  ln -sf "$root/wrap/pkzip" "$root/t-mem/bin/pkzip"
  (cd "$root/t-mem/incoming" && PATH="$root/wrap:$bin:/usr/bin:/bin" \
    "$bin/kelpra" '..\KELPRA.CFG' >/dev/null 2>&1)
  sh "$root/prepare.sh" "$root/t-mem" "$n"
  bench_delete "$root/t-mem" "$root/trash"
  standin=$(sort -n "$root/standins.rss" | tail -1)
  started=$(wc -l <"$root/standins.rss")
  printf '| %s | %s kB (%s MiB) | %s kB (of %s starts) |\n' "$n" "$whole" \
    "$(echo "scale=2; $whole / 1024" | bc)" "$standin" "$started"
}

drivers "$work"
[ -n "$shm" ] && drivers "$shm"
verdicts=""
echo "cores: $(nproc); rounds: $rounds after 1 warm-up; disk: $work ($(df -T "$work" | awk 'NR==2 {print $2}')); tmpfs: ${shm:-none}"
echo
echo "Whole batch, interleaved; medians in ms, then ratios taken pair by pair"
echo "(the two runs of one round): their median and, in brackets, min-max"
echo
echo '| where | uploads | kelpra | floor | floor+flush | published | stand-ins | peer | peer+sync | kelpra/floor | kelpra/floor+flush | kelpra/published | kelpra/stand-ins | peer/kelpra | peer+sync/kelpra |'
echo '|---|---|---|---|---|---|---|---|---|---|---|---|---|---|---|'
for n in $counts; do batch "$work" disk "$n"; done
if [ -n "$shm" ]; then for n in $counts; do batch "$shm" tmpfs "$n"; done; fi
bench_delete "$work/trash" ${shm:+"$shm/trash"}
echo
printf '%s' "$verdicts"
if [ -n "$memory_counts" ]; then
  echo
  echo "Peak memory (maximum resident set) of whole runs on the disk"
  echo
  echo '| uploads | whole run, stand-ins included | largest stand-in |'
  echo '|---|---|---|'
  for n in $memory_counts; do memory "$work" "$n"; done
fi
case $verdicts in *"NOT MET"*) exit 1 ;; esac
