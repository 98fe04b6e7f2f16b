#!/bin/sh
# Listing benchmark, in three parts (PARTS, default "large start streamed"):
#
# large:    kelpra-list against the fastest existing lister of each format
#           and against merely reading the file (cat), on archives of MEMBERS
#           small members (made and cached by make_large_archives.sh), warm
#           caches. One row per format: median times and the two ratios the
#           listing is held to (lister / kelpra-list at least 5, kelpra-list /
#           cat at most 4).
# start:    start-up: kelpra-list on a 10-member ARC and LZH against nomarch
#           and lhasa on the same archive (kelpra-list no slower).
# streamed: a ZIP of MEMBERS members written as a stream (every member with
#           a data descriptor) against a normal ZIP of the same members
#           (kelpra-list within 2x).
#
#   bench/list_bench.sh BIN_DIR [MEMBERS]      (default 100000)
set -eu

bin=$(cd "${1:-build/bin}" && pwd)
members=${2:-100000}
runs=${RUNS:-20}
here=$(cd "$(dirname "$0")" && pwd)
out=$here/out

parts=${PARTS:-large start streamed}

command -v hyperfine >/dev/null || { echo "list_bench: hyperfine is needed" >&2; exit 1; }
mkdir -p "$out"
cd "$out"
echo "cores: $(nproc)"

# The median of each command, in milliseconds, in the order given.
medians() {
  csv=$1
  shift
  hyperfine -N --style none --warmup 3 --runs "$runs" --export-csv "$csv" "$@" >/dev/null 2>&1 ||
    { echo "list_bench: hyperfine failed on $*" >&2; exit 1; }
  awk -F, 'NR > 1 { printf "%.2f\n", $4 * 1000 }' "$csv"
}

status=0

large() {
"$here/make_large_archives.sh" "$members" >/dev/null
printf '%-4s %9s %7s %7s  %-14s %9s %8s  %s\n' \
  format "kelpra ms" "cat ms" "k/cat" lister "lister ms" "lister/k" verdict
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
}

# Ten small members, archived by arc and by jlha (header levels 1 and 2).
start() {
  small=$out/small10
  if [ ! -s "$out/S10.ARC" ] || [ ! -s "$out/S10.LZH" ] || [ ! -s "$out/S10L2.LZH" ]; then
    rm -rf "$small" && mkdir -p "$small"
    (cd "$small" && for i in 0 1 2 3 4 5 6 7 8 9; do
      printf 'member %s of a small upload\r\n' "$i" >"MEMBER$i.TXT"
    done
      rm -f ../S10.ARC ../S10.LZH ../S10L2.LZH
      arc a ../S10.ARC MEMBER*.TXT >/dev/null
      jlha a1 ../S10.LZH MEMBER*.TXT >/dev/null
      jlha a2 ../S10L2.LZH MEMBER*.TXT >/dev/null)
  fi
  printf '%-10s %9s  %-10s %9s %8s  %s\n' archive "kelpra ms" lister "lister ms" "k/lister" verdict
  for row in "S10.ARC:nomarch -l" "S10.LZH:lhasa l" "S10L2.LZH:lhasa l"; do
    archive=${row%%:*}
    lister=${row#*:}
    listed=$("$bin/kelpra-list" "$archive" | wc -l)
    [ "$listed" -eq 10 ] || { echo "list_bench: $archive gave $listed names" >&2; status=1; continue; }
    set -- $(medians "$out/start-$archive.csv" "$bin/kelpra-list $archive" "$lister $archive")
    ratio=$(awk -v k="$1" -v l="$2" 'BEGIN { printf "%.2f", k / l }')
    verdict=$(awk -v r="$ratio" 'BEGIN { print r <= 1.0 ? "ok" : "SLOW" }')
    [ "$verdict" = ok ] || status=1
    printf '%-10s %9s  %-10s %9s %8s  %s\n' "$archive" "$1" "$lister" "$2" "$ratio" "$verdict"
  done
}

# The same MEMBERS members written by Python's zipfile to a file (sizes in
# the local headers) and to a pipe (sizes in data descriptors).
streamed() {
  if [ ! -s "$out/N$members.ZIP" ] || [ ! -s "$out/S$members.ZIP" ]; then
    python3 - "$members" "$out/N$members.ZIP" <<'PY'
import sys, zipfile
members, path = int(sys.argv[1]), sys.argv[2]
def write(target):
    with zipfile.ZipFile(target, "w", zipfile.ZIP_STORED) as z:
        for i in range(1, members + 1):
            z.writestr("M%07d.TXT" % i, "member %d\r\n" % i)
write(path)
PY
    python3 - "$members" <<'PY' | cat >"$out/S$members.ZIP"
import sys, zipfile
members = int(sys.argv[1])
with zipfile.ZipFile(sys.stdout.buffer, "w", zipfile.ZIP_STORED) as z:
    for i in range(1, members + 1):
        z.writestr("M%07d.TXT" % i, "member %d\r\n" % i)
PY
  fi
  for archive in "N$members.ZIP" "S$members.ZIP"; do
    listed=$("$bin/kelpra-list" "$archive" | wc -l)
    [ "$listed" -eq "$members" ] ||
      { echo "list_bench: $archive gave $listed names, not $members" >&2; status=1; return; }
  done
  set -- $(medians "$out/streamed.csv" "$bin/kelpra-list N$members.ZIP" "$bin/kelpra-list S$members.ZIP")
  ratio=$(awk -v n="$1" -v s="$2" 'BEGIN { printf "%.2f", s / n }')
  verdict=$(awk -v r="$ratio" 'BEGIN { print r <= 2.0 ? "ok" : "SLOW" }')
  [ "$verdict" = ok ] || status=1
  printf '%-12s %9s %12s %9s  %8s  %s\n' zip "normal ms" "" "streamed ms" "s/n" verdict
  printf '%-12s %9s %12s %9s  %8s  %s\n' "$members members" "$1" "" "$2" "$ratio" "$verdict"
  printf '%-12s %9s %12s %9s\n' "sizes" "$(wc -c <"N$members.ZIP")" "" "$(wc -c <"S$members.ZIP")"
}

for part in $parts; do
  echo "== $part"
  "$part"
done
exit $status
