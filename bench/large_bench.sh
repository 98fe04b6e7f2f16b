#!/bin/sh
# Large uploads: the move of one upload of 256 MiB and one of 1 GiB, timed
# interleaved (bench/interleave.c), each run after its own untimed
# preparation (a fresh board whose upload is a real copy of the master, so
# that deleting it frees its blocks as deleting an upload does, then
# everything written out). The upload holds no FILE_ID.DIZ, so no outside
# program runs and it goes to the failed directory.
#
# Part "move": kelpra against the same durable move done by hand, `cp -p`,
# `sync` of the copy and its directory, `rm` of the source (bench/hand_move.sh).
# Part "steps": bench/copy_steps.c, the same move made by a small program
# copying in the kernel in steps of STEPS MiB (0: one call) with each flush
# of MODES after every step (see copy_steps.c), beside the move by hand.
# Both parts run on the disk (WORK) and on a tmpfs (SHM).
#
#   bench/large_bench.sh [BIN_DIR]
#
# PARTS (default "move steps"), SIZES (MiB, default "256 1024"), ROUNDS
# (default 7, after one warm-up round), STEPS (default "1 4 16 64 0"),
# MODES (default "write none behind"), WORK (default a new directory under
# /var/tmp), SHM (default a new directory under /dev/shm; empty: none).
# Exits 1 when kelpra is not within 1.1x of the move by hand.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
bin=$(cd "${1:-build/bin}" && pwd)
parts=${PARTS:-move steps}
sizes=${SIZES:-256 1024}
rounds=${ROUNDS:-7}
steps=${STEPS:-1 4 16 64 0}
modes=${MODES:-write none behind}
. "$here/bench_config.sh"
bench_setup "$here" large zip cc

# ROOT/masters/bigN.zip: a stored ZIP of N MiB of random bytes, made once.
master() { # root, size
  [ -f "$1/masters/big$2.zip" ] && return
  mkdir -p "$1/masters"
  head -c "$(($2 * 1048576))" /dev/urandom >"$1/masters/DATA.BIN"
  (cd "$1/masters" && zip -q -X -0 "big$2.zip.tmp" DATA.BIN && mv "big$2.zip.tmp" "big$2.zip")
  rm "$1/masters/DATA.BIN"
}

# prepare.sh TREE SIZE: checks that the last run moved the upload, deletes
# that tree, makes a fresh one with a copy of the master, writes it out.
drivers() { # root
  cat >"$1/prepare.sh" <<EOF
#!/bin/sh
set -e
if [ -d "\$1" ]; then
  [ -f "\$1/failed/BIG.ZIP" ] && [ ! -e "\$1/incoming/BIG.ZIP" ] ||
    { echo "\$1: the upload was not moved" >&2; exit 1; }
  rm -rf "\$1"
fi
mkdir -p "\$1/files" "\$1/failed" "\$1/bin" "\$1/incoming"
cp "$1/masters/big\$2.zip" "\$1/incoming/BIG.ZIP"
cp "$1/kelpra.cfg" "\$1/"
sync
EOF
  config >"$1/kelpra.cfg"
}

# One part at one size, its contenders interleaved.
contenders() { # root, label, size, part
  root=$1 n=$3 part=$4 t="$1/t"
  set -- kelpra "sh $root/prepare.sh $t-kelpra $n" \
    "-C $t-kelpra/incoming PATH=$bin:/usr/bin:/bin $bin/kelpra ..\\KELPRA.CFG" \
    hand "sh $root/prepare.sh $t-hand $n" \
    "sh $here/hand_move.sh $t-hand/incoming/BIG.ZIP $t-hand/failed"
  if [ "$part" = steps ]; then
    for mode in $modes; do
      for step in $steps; do
        set -- "$@" "$mode-$step" "sh $root/prepare.sh $t-$mode-$step $n" \
          "$tools/copy_steps $step $mode $t-$mode-$step/incoming/BIG.ZIP $t-$mode-$step/failed/BIG.ZIP"
      done
    done
  fi
  "$tools/interleave" -r "$rounds" -w 1 -s "$root/summary-$part-$n" -t "$root/raw-$part-$n" -- "$@" \
    >"$root/rounds-$part-$n"
  for tree in "$t"-*; do sh "$root/prepare.sh" "$tree" "$n"; done
  rm -rf "$t"-*
}

med() { awk -v w="$2" '$1 == "median" && $2 == w { printf "%.3f", $3 }' "$1"; }
pairs() { awk -v a="$2" -v b="$3" '$1 == "ratio" && $2 == a && $3 == b {
  printf "%.2f (%.2f-%.2f)", $5, $6, $7 }' "$1"; }

verdicts=""
run() { # root, label
  drivers "$1"
  for n in $sizes; do master "$1" "$n"; done
  case " $parts " in *" move "*)
    for n in $sizes; do
      contenders "$1" "$2" "$n" move
      s="$1/summary-move-$n"
      printf '| %s | %s MiB | %s | %s | %s |\n' "$2" "$n" "$(med "$s" kelpra)" "$(med "$s" hand)" \
        "$(pairs "$s" kelpra hand)" >>"$1/move.table"
      verdicts="$verdicts$(awk -v l="$2" -v n="$n" '$1 == "ratio" && $2 == "kelpra" && $3 == "hand" {
        printf "%s, %s MiB: kelpra/hand %.2f at the median (target 1.1): %s\n", l, n, $5, $5 <= 1.1 ? "met" : "NOT MET" }' "$s")
"
    done ;;
  esac
  case " $parts " in *" steps "*)
    for n in $sizes; do
      contenders "$1" "$2" "$n" steps
      s="$1/summary-steps-$n"
      for mode in $modes; do
        row="| $2 | $n MiB | $mode |"
        for step in $steps; do row="$row $(med "$s" "$mode-$step") ($(pairs "$s" "$mode-$step" hand | cut -d' ' -f1)) |"; done
        echo "$row" >>"$1/steps.table"
      done
      echo "| $2 | $n MiB | by hand: $(med "$s" hand) s, kelpra $(med "$s" kelpra) s ($(pairs "$s" kelpra hand | cut -d' ' -f1)) |" >>"$1/steps.table"
    done ;;
  esac
}

rm -f "$work/move.table" "$work/steps.table"
run "$work" disk
if [ -n "$shm" ]; then rm -f "$shm/move.table" "$shm/steps.table"; run "$shm" tmpfs; fi

echo "cores: $(nproc); rounds: $rounds after 1 warm-up; disk: $work ($(df -T "$work" | awk 'NR==2 {print $2}')); tmpfs: ${shm:-none}"
case " $parts " in *" move "*)
  echo
  echo "Move of one large upload, interleaved; medians in s, then kelpra over the"
  echo "move by hand pair by pair: the median and, in brackets, min-max"
  echo
  echo '| where | upload | kelpra | by hand | kelpra/hand |'
  echo '|---|---|---|---|---|'
  cat "$work/move.table" ${shm:+"$shm/move.table"} ;;
esac
case " $parts " in *" steps "*)
  echo
  echo "The same move by copy_steps: medians in s for each step (MiB; 0: one"
  echo "call), in brackets the pair-by-pair median over the move by hand"
  echo
  header="| where | upload | after each step |"
  rule="|---|---|---|"
  for step in $steps; do header="$header $step |"; rule="$rule---|"; done
  echo "$header"
  echo "$rule"
  cat "$work/steps.table" ${shm:+"$shm/steps.table"} ;;
esac
echo
printf '%s' "$verdicts"
case $verdicts in *"NOT MET"*) exit 1 ;; esac
