#!/bin/sh
# Listing benchmark: kelpra-list against the fastest existing lister of each
# format and against merely reading the file (cat), on archives of MEMBERS
# small members (made and cached by make_large_archives.sh), warm caches.
#
#   bench/list_bench.sh BIN_DIR [MEMBERS]      (default 100000)
#
# Prints one row per format: median times and the two ratios the listing is
# held to (lister / kelpra-list at least 5, kelpra-list / cat at most 4).
set -eu

bin=$(cd "${1:-build/bin}" && pwd)
members=${2:-100000}
runs=${RUNS:-20}
here=$(cd "$(dirname "$0")" && pwd)
out=$here/out

command -v hyperfine >/dev/null || { echo "list_bench: hyperfine is needed" >&2; exit 1; }
"$here/make_large_archives.sh" "$members" >/dev/null
cd "$out"

# The median of each command, in milliseconds, in the order given.
medians() {
  csv=$1
  shift
  hyperfine -N --style none --warmup 3 --runs "$runs" --export-csv "$csv" "$@" >/dev/null 2>&1 ||
    { echo "list_bench: hyperfine failed on $*" >&2; exit 1; }
  awk -F, 'NR > 1 { printf "%.2f\n", $4 * 1000 }' "$csv"
}

printf '%-4s %9s %7s %7s  %-14s %9s %8s  %s\n' \
  format "kelpra ms" "cat ms" "k/cat" lister "lister ms" "lister/k" verdict
status=0
for row in "ZIP:zipinfo -1" "ARJ:7zz l" "LZH:bsdtar -tf" "ARC:nomarch -l" "ZOO:zoo l"; do
  ext=${row%%:*}
  lister=${row#*:}
  archive=L$members.$ext
  listed=$("$bin/kelpra-list" "$archive" | wc -l)
  if [ "$listed" -ne "$members" ]; then
    echo "list_bench: kelpra-list gave $listed names for $archive, not $members" >&2
    status=1
    continue
  fi
  tool=${lister%% *}
  if command -v "$tool" >/dev/null; then
    set -- $(medians "$out/$ext.csv" "$bin/kelpra-list $archive" "cat $archive" "$lister $archive")
    lister_ms=$3
    lister_ratio=$(awk -v l="$3" -v k="$1" 'BEGIN { printf "%.1f", l / k }')
  else
    set -- $(medians "$out/$ext.csv" "$bin/kelpra-list $archive" "cat $archive")
    lister_ms="n/a"
    lister_ratio="n/a"
  fi
  cat_ratio=$(awk -v k="$1" -v c="$2" 'BEGIN { printf "%.2f", k / c }')
  verdict=$(awk -v lr="$lister_ratio" -v cr="$cat_ratio" 'BEGIN {
    ok = cr <= 4 && (lr == "n/a" || lr >= 5)
    print ok ? "ok" : "SLOW"
  }')
  [ "$verdict" = ok ] || status=1
  [ "$lister_ms" = "n/a" ] && lister="$lister (absent)"
  printf '%-4s %9s %7s %7s  %-14s %9s %8s  %s\n' \
    "$ext" "$1" "$2" "$cat_ratio" "$lister" "$lister_ms" "$lister_ratio" "$verdict"
done
exit $status
