#!/usr/bin/env bash
# make demo: copies the example BBS to a scratch directory, runs kelpra on its
# uploads with the stand-in PKUNZIP and PKZIP on PATH, then shows the file
# list it wrote and where each archive went. The scratch directory is removed
# at the end, also after a failure, unless KEEP=1 (make demo KEEP=1) keeps it
# to look around in; the last line says which.
set -euo pipefail
bin=$(cd "${1:-build/bin}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/kelpra-demo.XXXXXX")
# A DOS path holds at most 78 characters; a long TMPDIR falls back to /tmp.
if [ ${#scratch} -gt 60 ]; then
  rmdir "$scratch"
  scratch=$(mktemp -d /tmp/kelpra-demo.XXXXXX)
fi
finish() {
  if [ "${KEEP:-}" = 1 ]; then
    echo "Scratch directory kept at $scratch"
  else
    rm -rf "$scratch"
    echo "Scratch directory removed (KEEP=1 keeps it)"
  fi
}
trap finish EXIT
cp -r "$here/bbs/." "$scratch/"
rm -f "$scratch"/files/.keep "$scratch"/failed/.keep
# The uploads' own dates (a checkout does not keep them).
TZ=UTC touch -d "1996-04-12 13:45" "$scratch/incoming/DOORKIT.ZIP"
TZ=UTC touch -d "1995-11-03 08:10" "$scratch/incoming/TRADER.ZIP"
TZ=UTC touch -d "1997-02-27 22:05" "$scratch/incoming/textedit.zip"
TZ=UTC touch -d "1997-01-20 19:30" "$scratch/incoming/door-kit-v2.2.zip"
TZ=UTC touch -d "1994-07-19 17:30" "$scratch/incoming/LOWDIZ.ZIP"
TZ=UTC touch -d "1993-03-05 12:00" "$scratch/incoming/NODESC.ZIP"
# Line 6 of kelpra.cfg names ../bin as the directory that holds PKZIP.
mkdir -p "$scratch/bin"
ln -s "$bin/pkzip" "$scratch/bin/pkzip"

# The configuration is named by its absolute path: a bare name would be
# looked up in incoming/ first, where an uploader could have put one.
echo "Example BBS copied to $scratch; running kelpra $scratch/kelpra.cfg in incoming/"
sleep 1
(cd "$scratch/incoming" && PATH="$bin:$PATH" "$bin/kelpra" "$scratch/kelpra.cfg")
# Leave the status screen in view for a moment before the listing below it.
if [ -t 1 ]; then sleep 3; fi
echo
echo "File list ($scratch/FILES.BBS):"
echo "--------------------------------------------------------------------------------"
tr -d '\r' < "$scratch/FILES.BBS"
echo "--------------------------------------------------------------------------------"
echo "Where the uploads went:"
for dir in incoming files failed; do
  (cd "$scratch/$dir" && ls -l --time-style=+%m-%d-%y | awk -v dir="$dir" \
    'NR > 1 { printf "  %-10s %-13s dated %s\n", dir "/", $7, $6 }')
done
