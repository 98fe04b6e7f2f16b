#!/usr/bin/env bash
# Times a whole batch of N uploads (default 1000), each with a FILE_ID.DIZ,
# against its floor: the same number of bare pkunzip and pkzip runs, which
# every upload costs whatever KELPRA itself does.
#
#   bench/batch_bench.sh [BIN_DIR] [N]
set -euo pipefail
bin=$(cd "${1:-build/bin}" && pwd)
count=${2:-1000}
work=$(mktemp -d "${TMPDIR:-/tmp}/kelpra-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/seed" "$work/bbs/bin" "$work/bbs/files" "$work/bbs/failed" "$work/floor"
ln -s "$bin/pkzip" "$work/bbs/bin/pkzip"
printf '%s\r\n' bench "" ../FILES.BBS ../files ../failed ../bin 1 "" 14 24 32 34 O > "$work/bbs/kelpra.cfg"
(cd "$work/seed" && printf 'Benchmark upload\r\n  second line\r\n' > FILE_ID.DIZ &&
  head -c 20000 /dev/urandom > DATA.BIN && zip -q -X SEED.ZIP FILE_ID.DIZ DATA.BIN)

fill() {  # directory
  mkdir -p "$1"
  for i in $(seq -w 1 "$count"); do cp "$work/seed/SEED.ZIP" "$1/U$i.ZIP"; done
}

now() { date +%s.%N; }

fill "$work/bbs/incoming"
start=$(now)
(cd "$work/bbs/incoming" && PATH="$bin:$PATH" "$bin/kelpra" ../kelpra.cfg > "$work/out.txt" 2>&1)
batch=$(echo "$(now) - $start" | bc)
moved=$(ls "$work/bbs/files" | wc -l)
[ "$moved" = "$count" ] || { echo "only $moved of $count uploads moved" >&2; cat "$work/out.txt" >&2; exit 1; }

fill "$work/floor/in"
start=$(now)
(cd "$work/floor/in" && for f in U*.ZIP; do
  "$bin/pkunzip" -e "$f" FILE_ID.DIZ > /dev/null
  "$bin/pkzip" -E "$f" FILE_ID.DIZ > /dev/null
done)
floor=$(echo "$(now) - $start" | bc)

printf 'uploads:                 %d\n' "$count"
printf 'kelpra batch:            %.3f s (%.2f ms per upload)\n' "$batch" "$(echo "$batch * 1000 / $count" | bc -l)"
printf 'pkunzip+pkzip floor:     %.3f s (%.2f ms per upload)\n' "$floor" "$(echo "$floor * 1000 / $count" | bc -l)"
printf 'ratio batch/floor:       %.2f\n' "$(echo "$batch / $floor" | bc -l)"
