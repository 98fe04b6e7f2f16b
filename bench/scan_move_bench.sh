#!/bin/sh
# Per-upload cost of whole kelpra runs (scan, walk, move) and the speed of
# the move of a large upload, side by side with cp -p.
#
#   bench/scan_move_bench.sh [BIN_DIR]
#
# The uploads hold no FILE_ID.DIZ, so no outside program runs and the moves go
# to the failed directory. Cases:
#   small  SMALL (100) uploads into an empty directory
#   many   MANY (10,000) uploads into an empty directory
#   full   SMALL uploads into a directory that holds CROWD (20,000) files
#   crowd  small and full again, timed interleaved (bench/interleave.c,
#          ROUNDS rounds, default 10): the pair-by-pair ratio full/small
#   large  one upload of 256 MiB and one of 1 GiB, against cp -p of the same
#          file and against cp -p followed by sync of the copy and of its
#          directory (kelpra flushes both before it deletes the source)
# Beside each of small, many and full, the file system's own share of the
# same moves: one cp -p of all the uploads into the destination and one rm of
# the sources, so that growth that comes from the host directory shows apart
# from kelpra's. small and many run again on a tmpfs (SHM), where a flush is
# free and a directory does not slow down as it fills.
# PARTS (default "growth crowd large": small, many and full, then the
# interleaved crowd, then large);
# RUNS (default 5) timed runs per case; WORK (default a new directory under
# /var/tmp) holds the trees, made once and kept; SHM (default a new directory
# under /dev/shm, empty for none).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
bin=$(cd "${1:-build/bin}" && pwd)
runs=${RUNS:-5}
parts=${PARTS:-growth crowd large}
rounds=${ROUNDS:-10}
small=${SMALL:-100}
many=${MANY:-10000}
crowd=${CROWD:-20000}
work=${WORK:-$(mktemp -d /var/tmp/kelpra-scan-move.XXXXXX)}
if [ -z "${SHM+set}" ] && [ -d /dev/shm ]; then shm=$(mktemp -d /dev/shm/kelpra-scan-move.XXXXXX); else shm=${SHM:-}; fi
mkdir -p "$work" ${shm:+"$shm"}
cd "$work"

. "$here/bench_config.sh"
bench_settle

# masters/N/: N small uploads; masters/crowd/: CROWD older files.
uploads() {
  [ -d "masters/$1" ] && return
  mkdir -p "masters/$1.tmp" && (
    cd "masters/$1.tmp"
    head -c 20000 /dev/urandom >DATA.BIN
    zip -q -X -0 ../one.zip DATA.BIN && rm DATA.BIN
    i=1
    while [ "$i" -le "$1" ]; do cp ../one.zip "u$(printf %05d "$i").zip"; i=$((i + 1)); done
  ) && mv "masters/$1.tmp" "masters/$1"
}
crowd() {
  [ -d masters/crowd ] && return
  mkdir -p masters/crowd.tmp && (
    cd masters/crowd.tmp
    i=1
    while [ "$i" -le "$crowd" ]; do : >"OLD$(printf %05d "$i").ZIP"; i=$((i + 1)); done
  ) && mv masters/crowd.tmp masters/crowd
}
large() {
  [ -f "masters/big$1.zip" ] && return
  head -c "$(($1 * 1048576))" /dev/urandom >masters/DATA.BIN
  (cd masters && zip -q -X -0 "big$1.zip.tmp" DATA.BIN && mv "big$1.zip.tmp" "big$1.zip")
  rm masters/DATA.BIN
}

# bbs-CASE/ for a run: incoming/ hard-linked from the masters, failed/ empty
# or crowded. Printed as a command for hyperfine's --prepare. The last run's
# tree is put aside, not deleted: on ext4 without a journal, inodes freed in
# the last seconds are passed over one by one by every new file, so a tree of
# 10,000 files deleted just before a run would slow that run down.
prepare() { # case, masters directory, crowd or empty
  tree="bbs-$1"
  aside="mkdir -p trash && { [ ! -e $tree ] || mv $tree trash/$tree.\$\$; }"
  # A large upload's copy is deleted: put aside, each would add to the bytes
  # the disk is still writing when the next run flushes.
  case $1 in big*) aside="rm -rf $tree" ;; esac
  echo "$aside && mkdir -p $tree/files $tree/bin $tree/incoming \
&& cp -al $2/. $tree/incoming/ && $( [ "$3" = crowd ] && echo "cp -al masters/crowd $tree/failed" || echo "mkdir $tree/failed") \
&& printf x >$tree/FILES.BBS && cp kelpra.cfg $tree/"
}

setup() { # the trees of the current directory
  config >kelpra.cfg
  uploads "$small"
  uploads "$many"
  crowd
}

setup
large 256
large 1024
mkdir -p masters/big256 masters/big1024
ln -f masters/big256.zip masters/big256/BIG.ZIP
ln -f masters/big1024.zip masters/big1024/BIG.ZIP

median() { sed -n 's/.*"median": *\([0-9.e+-]*\).*/\1/p' "$1" | head -1; }

time_case() { # name, masters, crowd or empty, runs
  hyperfine -N --style none --runs "$4" --prepare "sh -c '$(prepare "$1" "$2" "$3")'" \
    --export-json "$1.json" "sh -c 'cd bbs-$1/incoming && exec $bin/kelpra ..\\\\KELPRA.CFG'" \
    >/dev/null
  left=$(ls "bbs-$1/incoming" | wc -l)
  [ "$left" -eq 0 ] || { echo "$1: $left uploads left behind" >&2; exit 1; }
  median "$1.json"
}

# The same moves done by cp and rm: the host's cost, whoever asks for it.
time_host() { # name, masters, crowd or empty, runs
  hyperfine -N --style none --runs "$4" --prepare "sh -c '$(prepare "$1" "$2" "$3")'" \
    --export-json "$1-host.json" \
    "sh -c 'cd bbs-$1/incoming && cp -p -- * ../failed/ && rm -f -- *'" >/dev/null
  median "$1-host.json"
}

per() { echo "scale=6; $1 * 1000 / $2" | bc; }

# small and full interleaved, each run after its own preparation, so that the
# disk's drift falls on both alike.
crowded() {
  bench_tools "$here" tools
  tools/interleave -r "$rounds" -w 1 -s crowd.summary -- \
    small "$(prepare small "masters/$small" empty)" "-C bbs-small/incoming $bin/kelpra ..\\KELPRA.CFG" \
    full "$(prepare full "masters/$small" crowd)" "-C bbs-full/incoming $bin/kelpra ..\\KELPRA.CFG" >/dev/null
  awk -v n="$small" -v c="$crowd" '
    $1 == "median" { ms[$2] = $3 * 1000 / n }
    $1 == "ratio" && $2 == "full" && $3 == "small" { r = $5; lo = $6; hi = $7 }
    END { printf "| disk | %d uploads into %d files against an empty directory | %.3f | %.3f | %.2f (%.2f-%.2f) | %s |\n",
      n, c, ms["full"], ms["small"], r, lo, hi, (r <= 1.3 ? "met" : "NOT MET") }' crowd.summary
}

growth() { # where
  s=$(time_case small "masters/$small" empty "$runs")
  m=$(time_case many "masters/$many" empty "$(( runs < 3 ? runs : 3 ))")
  hs=$(time_host small "masters/$small" empty "$runs")
  hm=$(time_host many "masters/$many" empty "$(( runs < 3 ? runs : 3 ))")
  ps=$(per "$s" "$small"); pm=$(per "$m" "$many")
  hps=$(per "$hs" "$small"); hpm=$(per "$hm" "$many")
  printf '| %s | small, empty directory | %s | %.3f | 1.00 | %.3f | 1.00 |\n' "$1" "$small" "$ps" "$hps"
  printf '| %s | many, empty directory | %s | %.3f | %.2f | %.3f | %.2f |\n' "$1" "$many" "$pm" \
    "$(echo "$pm / $ps" | bc -l)" "$hpm" "$(echo "$hpm / $hps" | bc -l)"
  [ "$1" = disk ] || return 0
  f=$(time_case full "masters/$small" crowd "$runs")
  hf=$(time_host full "masters/$small" crowd "$runs")
  pf=$(per "$f" "$small"); hpf=$(per "$hf" "$small")
  printf '| %s | small, %s files already there | %s | %.3f | %.2f | %.3f | %.2f |\n' "$1" "$crowd" \
    "$small" "$pf" "$(echo "$pf / $ps" | bc -l)" "$hpf" "$(echo "$hpf / $hps" | bc -l)"
}

echo "cores: $(nproc); runs per case: $runs; disk: $work ($(df -T . | awk 'NR==2 {print $2}')); tmpfs: ${shm:-none}"
case " $parts " in *" growth "*)
  printf '| where | case | uploads | kelpra ms per upload | ratio to small | cp+rm ms per upload | ratio to small |\n'
  printf '|---|---|---|---|---|---|---|\n'
  growth disk
  if [ -n "$shm" ]; then
    (cd "$shm" && setup && growth tmpfs)
  fi
  # The trees put aside, gone before the parts after.
  bench_delete trash
  ;;
esac

case " $parts " in *" crowd "*)
  printf '\n| where | case | full ms per upload | small ms per upload | full/small, pair by pair: median (min-max) | within 1.3x |\n'
  printf '|---|---|---|---|---|---|\n'
  bench_settle
  crowded
  bench_delete trash
  ;;
esac

case " $parts " in *" large "*) ;; *) exit 0 ;; esac
bench_settle
printf '\n| upload | kelpra s | cp -p s | ratio | cp -p + sync s | ratio |\n|---|---|---|---|---|---|\n'
for size in 256 1024; do
  k=$(time_case "big$size" "masters/big$size" empty "$runs")
  hyperfine -N --style none --runs "$runs" --prepare "rm -f cp-out.zip" --export-json cp.json \
    "cp -p masters/big$size.zip cp-out.zip" >/dev/null
  c=$(median cp.json)
  hyperfine -N --style none --runs "$runs" --prepare "rm -f cp-out.zip" --export-json cps.json \
    "sh -c 'cp -p masters/big$size.zip cp-out.zip && sync cp-out.zip .'" >/dev/null
  cs=$(median cps.json)
  printf '| %s MiB | %.3f | %.3f | %.2f | %.3f | %.2f |\n' "$size" "$k" "$c" \
    "$(echo "$k / $c" | bc -l)" "$cs" "$(echo "$k / $cs" | bc -l)"
done

# The trees put aside by the runs.
bench_delete "$work/trash" ${shm:+"$shm/trash"}
