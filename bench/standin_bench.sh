#!/bin/sh
# The stand-in outside programs against Info-ZIP doing the same job, side by
# side in one hyperfine run, on one small upload:
#   pkunzip -e UP.ZIP FILE_ID.DIZ       vs  unzip -o -qq up.zip FILE_ID.DIZ
#   pkzip -E UP.ZIP FILE_ID.DIZ         vs  zip -q up.zip FILE_ID.DIZ
#     (FILE_ID.DIZ unchanged: what every normal run asks of PKZIP)
#   pkzip -E with a changed FILE_ID.DIZ vs  zip -q, the archive restored first
# the rewrite once more on tmpfs, then the peak memory of each
# (/usr/bin/time -v). hyperfine's warnings go to hyperfine.log, dropped.
#
#   bench/standin_bench.sh [BIN_DIR]      RUNS=N timed runs (default 200)
set -eu
bin=$(cd "${1:-build/bin}" && pwd)
runs=${RUNS:-200}
for tool in hyperfine zip unzip; do
  command -v "$tool" >/dev/null || { echo "needs $tool (make deps-bench)" >&2; exit 2; }
done
for program in pkunzip pkzip; do
  [ -x "$bin/$program" ] || { echo "no $bin/$program: build first" >&2; exit 2; }
done

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"

# A small upload like a board gets: a description, a readme, a program.
mkdir src
printf 'SAMPLE 1.0 - a small utility\r\nfor the benchmark of the stand-ins\r\n' >src/FILE_ID.DIZ
i=0
while [ $i -lt 60 ]; do
  printf 'Line %d of the documentation of this little program.\r\n' $i
  i=$((i + 1))
done >src/README.TXT
head -c 6000 /dev/urandom >src/SAMPLE.EXE
(cd src && zip -q -X ../orig.zip FILE_ID.DIZ README.TXT SAMPLE.EXE)
cp orig.zip up.zip        # for the stand-ins
cp orig.zip info.zip      # for Info-ZIP
cp src/FILE_ID.DIZ FILE_ID.DIZ
mkdir changed && printf 'SAMPLE 1.1\r\n' >changed/FILE_ID.DIZ

echo "cores: $(nproc)   runs: $runs   upload: $(wc -c <orig.zip) bytes, 3 members"
hyperfine -N -w 20 -r "$runs" --export-json times.json \
  -n "pkunzip -e" "$bin/pkunzip -e UP.ZIP FILE_ID.DIZ" \
  -n "unzip -o" "unzip -o -qq info.zip FILE_ID.DIZ" \
  -n "pkzip -E, same bytes" "$bin/pkzip -E UP.ZIP FILE_ID.DIZ" \
  -n "zip -q, same bytes" "zip -q info.zip FILE_ID.DIZ" \
  >/dev/null 2>>hyperfine.log
cmp -s up.zip orig.zip || { echo "pkzip changed an archive holding the same bytes" >&2; exit 1; }
(
  cd changed
  hyperfine -N -w 10 -r "$runs" --export-json ../rewrite.json \
    --prepare "cp ../orig.zip up.zip" -n "pkzip -E, changed" "$bin/pkzip -E UP.ZIP FILE_ID.DIZ" \
    --prepare "cp ../orig.zip info.zip" -n "zip -q, changed" "zip -q info.zip FILE_ID.DIZ" \
    >/dev/null 2>>../hyperfine.log
)
# The same on tmpfs, where a flush to the disk costs nothing: pkzip flushes
# a rewritten archive and its directory, zip flushes nothing.
memory=""
if [ -d /dev/shm ] && memory=$(mktemp -d /dev/shm/standin-bench.XXXXXX 2>/dev/null); then
  trap 'rm -rf "$scratch" "$memory"' EXIT
  cp orig.zip changed/FILE_ID.DIZ "$memory/"
  (
    cd "$memory"
    hyperfine -N -w 10 -r "$runs" --export-json "$scratch/tmpfs.json" \
      --prepare "cp orig.zip up.zip" "$bin/pkzip -E UP.ZIP FILE_ID.DIZ" \
      --prepare "cp orig.zip info.zip" "zip -q info.zip FILE_ID.DIZ" \
      >/dev/null 2>>"$scratch/hyperfine.log"
  )
fi

# hyperfine's JSON holds one "median" (seconds) per command, in order.
medians() { sed -n 's/^ *"median": *\([0-9.e+-]*\),*$/\1/p' "$1"; }
set -- $(medians times.json) $(medians rewrite.json) $([ -z "$memory" ] || medians tmpfs.json)
printf '\n%-28s %10s   %-20s %10s %8s\n' "stand-in" "median" "Info-ZIP" "median" "ratio"
row() {
  awk -v a="$2" -v b="$4" -v na="$1" -v nb="$3" 'BEGIN {
    printf "%-28s %8.2f ms   %-20s %8.2f ms %7.2fx %s\n", na, a * 1000, nb, b * 1000, a / b,
      (a <= b ? "ok" : "SLOWER") }'
}
row "pkunzip -e" "$1" "unzip -o" "$2"
row "pkzip -E (same bytes)" "$3" "zip -q" "$4"
row "pkzip -E (changed)" "$5" "zip -q" "$6"
[ -z "$memory" ] || row "pkzip -E (changed, tmpfs)" "$7" "zip -q" "$8"

if [ -x /usr/bin/time ]; then
  peak() {
    /usr/bin/time -v "$@" 2>&1 >/dev/null | sed -n 's/.*Maximum resident set size (kbytes): //p'
  }
  echo
  echo "peak memory (maximum resident set size, KiB):"
  echo "  pkunzip -e            $(peak "$bin/pkunzip" -e UP.ZIP FILE_ID.DIZ)"
  echo "  unzip -o              $(peak unzip -o -qq info.zip FILE_ID.DIZ)"
  echo "  pkzip -E (same bytes) $(peak "$bin/pkzip" -E UP.ZIP FILE_ID.DIZ)"
  echo "  zip -q (same bytes)   $(peak zip -q info.zip FILE_ID.DIZ)"
  cd changed
  cp ../orig.zip up.zip
  cp ../orig.zip info.zip
  echo "  pkzip -E (changed)    $(peak "$bin/pkzip" -E UP.ZIP FILE_ID.DIZ)"
  echo "  zip -q (changed)      $(peak zip -q info.zip FILE_ID.DIZ)"
else
  echo "no /usr/bin/time (Debian package time): peak memory not measured"
fi
