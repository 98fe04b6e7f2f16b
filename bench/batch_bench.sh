#!/bin/sh
# Whole batches of small described uploads, side by side in one hyperfine run
# per batch size:
#   kelpra      kelpra with the stand-in PKUNZIP and PKZIP
#   peer        bench/peer_batch.sh, the same job with unzip, zip and coreutils
#   floor       what every upload costs whatever does the job: two empty
#               process starts and one copy (/bin/true; /bin/true; cp -p)
#   floor+sync  the floor with the copy and its directory flushed to the disk
#               (sync FILE DIR), the durability a kelpra move pays for
#   peer+sync   the peer with the same flush (SYNC=1), on the disk only
# Each batch size is run on the disk (WORK) and again on a tmpfs (SHM), where
# a flush costs nothing, so that both comparisons can be read.
#
# Then the peak memory (/usr/bin/time -v, maximum resident set) of whole runs
# at MEMORY_COUNTS uploads: the run as a whole (the largest process of it),
# and, through wrappers that time each outside program on its own, kelpra
# alone and the largest stand-in.
#
#   bench/batch_bench.sh [BIN_DIR]
#
# COUNTS (default "10 100 1000"), RUNS (default 10; 5 for 1,000 and more),
# MEMORY_COUNTS (default "10 10000"), WORK (default a new directory under
# /var/tmp), SHM (default a new directory under /dev/shm; empty: no tmpfs runs).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
bin=$(cd "${1:-build/bin}" && pwd)
counts=${COUNTS:-10 100 1000}
memory_counts=${MEMORY_COUNTS:-10 10000}
work=${WORK:-$(mktemp -d /var/tmp/kelpra-batch.XXXXXX)}
if [ -z "${SHM+set}" ] && [ -d /dev/shm ]; then shm=$(mktemp -d /dev/shm/kelpra-batch.XXXXXX); else shm=${SHM:-}; fi
mkdir -p "$work" ${shm:+"$shm"}

. "$here/bench_config.sh"

# ROOT/masters/N/: N small uploads, each with a two-line FILE_ID.DIZ and 2 kB
# of data; made once and kept.
masters() { # root, count
  described_uploads "$1/masters/$2" "$2" u zip
}

# The drivers hyperfine starts, one per contender, each given its tree.
drivers() { # root
  cat >"$1/prepare.sh" <<EOF
#!/bin/sh
# prepare.sh TREE COUNT: a fresh board with COUNT uploads (real copies: a run
# stamps its archives' dates, which a hard link would carry to the master).
set -e
rm -rf "\$1" && mkdir -p "\$1/files" "\$1/failed" "\$1/bin" "\$1/incoming"
cp -p "$1/masters/\$2/"*.zip "\$1/incoming/"
cp "$1/kelpra.cfg" "\$1/" && ln -s "$bin/pkzip" "\$1/bin/pkzip"
EOF
  cat >"$1/kelpra.sh" <<EOF
#!/bin/sh
cd "\$1/incoming" && PATH="$bin:/usr/bin:/bin" exec "$bin/kelpra" '..\\KELPRA.CFG' >/dev/null 2>&1
EOF
  cat >"$1/peer.sh" <<EOF
#!/bin/sh
cd "\$1/incoming" && exec "$here/peer_batch.sh" ../FILES.BBS ../files ../failed
EOF
  cat >"$1/peer-sync.sh" <<EOF
#!/bin/sh
cd "\$1/incoming" && SYNC=1 exec "$here/peer_batch.sh" ../FILES.BBS ../files ../failed
EOF
  cat >"$1/floor.sh" <<'EOF'
#!/bin/sh
cd "$1/incoming" && for f in *.zip; do /bin/true; /bin/true; cp -p "$f" ../files/; done
EOF
  cat >"$1/floor-sync.sh" <<'EOF'
#!/bin/sh
cd "$1/incoming" && for f in *.zip; do /bin/true; /bin/true; cp -p "$f" ../files/ && sync "../files/$f" ../files; done
EOF
  config >"$1/kelpra.cfg"
}

medians() { sed -n 's/.*"median": *\([0-9.e+-]*\).*/\1/p' "$1"; }
ratio() { echo "scale=4; $1 / $2" | bc; }
ms() { echo "scale=4; $1 * 1000 / $2" | bc; }

# Every upload of the last timed run reached the upload directory.
check() { # tree, count, who
  n=$(ls "$1/files" | wc -l)
  [ "$n" -eq "$2" ] || { echo "$3: $n of $2 uploads reached the upload directory" >&2; exit 1; }
}

batch() { # root, label, count
  root=$1 label=$2 n=$3
  masters "$root" "$n"
  runs=${RUNS:-$([ "$n" -ge 1000 ] && echo 5 || echo 10)}
  contenders="kelpra peer floor"
  [ "$label" = disk ] && contenders="$contenders floor-sync peer-sync"
  set --
  for who in $contenders; do
    set -- "$@" --prepare "sh $root/prepare.sh $root/t-$who $n"
  done
  for who in $contenders; do set -- "$@" "sh $root/$who.sh $root/t-$who"; done
  hyperfine -N --style none --warmup 1 --runs "$runs" --export-json "$root/batch-$n.json" "$@" >/dev/null
  for who in $contenders; do check "$root/t-$who" "$n" "$who"; done
  set -- $(medians "$root/batch-$n.json")
  k=$1 p=$2 f=$3 fs=${4:-} ps=${5:-}
  if [ -n "$fs" ]; then
    printf '| %s | %s | %.1f | %.1f | %.1f | %.1f | %.1f | %.1f | %.2f | %.2f | %.1f |\n' \
      "$label" "$n" "$(ms "$k" 1)" "$(ms "$p" 1)" "$(ms "$f" 1)" "$(ms "$fs" 1)" "$(ms "$ps" 1)" \
      "$(ratio "$p" "$k")" "$(ratio "$k" "$f")" "$(ratio "$k" "$fs")" "$(ratio "$ps" "$k")"
  else
    printf '| %s | %s | %.1f | %.1f | %.1f | n/a | n/a | %.1f | %.2f | n/a | n/a |\n' "$label" "$n" \
      "$(ms "$k" 1)" "$(ms "$p" 1)" "$(ms "$f" 1)" "$(ratio "$p" "$k")" "$(ratio "$k" "$f")"
  fi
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
  # The run as it is: the kernel gives time the largest peak of kelpra and
  # of every program kelpra waited for.
  sh "$root/prepare.sh" "$root/t-mem" "$n"
  (cd "$root/t-mem/incoming" && PATH="$bin:/usr/bin:/bin" /usr/bin/time -v -o "$root/run.time" \
    "$bin/kelpra" '..\KELPRA.CFG' >/dev/null 2>&1)
  check "$root/t-mem" "$n" kelpra
  whole=$(peak "$root/run.time")
  # The same run with each stand-in timed on its own: when the largest of
  # them is below the whole run's figure, that figure is kelpra's own.
  wrappers "$root"
  : >"$root/standins.rss"
  sh "$root/prepare.sh" "$root/t-mem" "$n"
  ln -sf "$root/wrap/pkzip" "$root/t-mem/bin/pkzip"
  (cd "$root/t-mem/incoming" && PATH="$root/wrap:$bin:/usr/bin:/bin" \
    "$bin/kelpra" '..\KELPRA.CFG' >/dev/null 2>&1)
  check "$root/t-mem" "$n" kelpra
  standin=$(sort -n "$root/standins.rss" | tail -1)
  started=$(wc -l <"$root/standins.rss")
  printf '| %s | %s kB (%s MiB) | %s kB (of %s starts) |\n' "$n" "$whole" \
    "$(echo "scale=2; $whole / 1024" | bc)" "$standin" "$started"
}

drivers "$work"
[ -n "$shm" ] && drivers "$shm"
echo "cores: $(nproc); disk: $work ($(df -T "$work" | awk 'NR==2 {print $2}')); tmpfs: ${shm:-none}"
echo
echo "Whole batch, medians in ms (peer/kelpra: how many times faster kelpra is;"
echo "kelpra/floor: kelpra over the floor; peer+sync/kelpra: against the peer"
echo "that flushes each move as kelpra does)"
echo
echo '| where | uploads | kelpra | peer | floor | floor+sync | peer+sync | peer/kelpra | kelpra/floor | kelpra/floor+sync | peer+sync/kelpra |'
echo '|---|---|---|---|---|---|---|---|---|---|---|'
for n in $counts; do batch "$work" disk "$n"; done
if [ -n "$shm" ]; then for n in $counts; do batch "$shm" tmpfs "$n"; done; fi
echo
echo "Peak memory (maximum resident set) of whole runs on the disk"
echo
echo '| uploads | whole run, stand-ins included | largest stand-in |'
echo '|---|---|---|'
for n in $memory_counts; do memory "$work" "$n"; done
