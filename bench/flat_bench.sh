#!/bin/sh
# Per-upload cost of whole batches of described uploads as the incoming
# directory grows, with upper-case names (U00001.ZIP) and with lower-case
# ones (u00001.zip, which the outside programs must resolve to the host's
# case), one hyperfine run per size and case, on a tmpfs so that flushes
# cost nothing and directory work shows.
#
#   bench/flat_bench.sh [BIN_DIR]
#
# COUNTS (default "100 1000 10000"), RUNS (default 5; 3 from 10,000 up),
# ROOT (default a new directory under /tmp/tfs, else /dev/shm).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
bin=$(cd "${1:-build/bin}" && pwd)
counts=${COUNTS:-100 1000 10000}
if [ -d /tmp/tfs ]; then base=/tmp/tfs; else base=/dev/shm; fi
root=${ROOT:-$(mktemp -d "$base/kelpra-flat.XXXXXX")}
mkdir -p "$root"

. "$here/bench_config.sh"
config >"$root/kelpra.cfg"

# ROOT/masters/CASE-N/: N uploads, each a two-line FILE_ID.DIZ and 2 kB.
masters() { # case (upper|lower), count
  if [ "$1" = lower ]; then
    described_uploads "$root/masters/$1-$2" "$2" u zip
  else
    described_uploads "$root/masters/$1-$2" "$2" U ZIP
  fi
}

# The last run's tree is put aside, not deleted just before the next run (on
# ext4 without a journal, inodes freed in the last seconds slow down every
# new file); the trees put aside are deleted at the end.
printf '#!/bin/sh\nset -e\nmkdir -p "%s/trash" && if [ -e "%s/t" ]; then mv "%s/t" "%s/trash/t.$$"; fi\n' \
  "$root" "$root" "$root" "$root" >"$root/prepare.sh"
printf 'mkdir -p "%s/t/files" "%s/t/failed" "%s/t/bin" "%s/t/incoming"\n' \
  "$root" "$root" "$root" "$root" >>"$root/prepare.sh"
printf 'cp -p "%s/masters/$1/"*.* "%s/t/incoming/"\ncp "%s/kelpra.cfg" "%s/t/" && ln -s "%s/pkzip" "%s/t/bin/pkzip"\n' \
  "$root" "$root" "$root" "$root" "$bin" "$root" >>"$root/prepare.sh"
printf '#!/bin/sh\ncd "%s/t/incoming" && PATH="%s:/usr/bin:/bin" exec "%s/kelpra" %s >/dev/null 2>&1\n' \
  "$root" "$bin" "$bin" "'..\\KELPRA.CFG'" >"$root/run.sh"

echo "cores: $(nproc); $bin; $root ($(df -T "$root" | awk 'NR==2 {print $2}'))"
echo
echo '| uploads | names | whole batch ms | per upload ms |'
echo '|---|---|---|---|'
for n in $counts; do
  for c in upper lower; do
    masters "$c" "$n"
    runs=${RUNS:-$([ "$n" -ge 10000 ] && echo 3 || echo 5)}
    hyperfine -N --style none --runs "$runs" --export-json "$root/r.json" \
      --prepare "sh $root/prepare.sh $c-$n" "sh $root/run.sh" >/dev/null
    got=$(ls "$root/t/files" | wc -l)
    [ "$got" -eq "$n" ] || { echo "$got of $n uploads reached the upload directory" >&2; exit 1; }
    median=$(sed -n 's/.*"median": *\([0-9.e+-]*\).*/\1/p' "$root/r.json")
    printf '| %s | %s | %.0f | %.2f |\n' "$n" "$c" \
      "$(echo "$median * 1000" | bc)" "$(echo "scale=4; $median * 1000 / $n" | bc)"
  done
done
rm -rf "$root/trash"
