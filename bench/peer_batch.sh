#!/usr/bin/env bash
# The peer a sysop could write instead of kelpra: the same job for every
# *.zip of the current directory with Info-ZIP unzip/zip and coreutils.
# Described uploads get an entry in the file list (name, size, date,
# description lines) and go to the upload directory; the rest to the failed
# directory.
#
#   bench/peer_batch.sh FILE_LIST UPLOAD_DIR FAILED_DIR
#
# With SYNC=1 each copy and its directory are flushed to the disk (sync FILE
# DIR) before the source is deleted, the durability of a kelpra move.
set -uo pipefail
list=$1 upload=$2 failed=$3
shopt -s nullglob
flushed() { [ -z "${SYNC:-}" ] || sync "$1" "$(dirname "$1")"; }
for zip in *.zip *.ZIP; do
  # grep reads the whole listing: with -q it could stop early, and unzip's
  # broken pipe would fail the pipeline.
  if unzip -Z1 "$zip" 2>/dev/null | grep -x 'FILE_ID.DIZ' >/dev/null; then
    rm -f FILE_ID.DIZ
    unzip -o -qq "$zip" FILE_ID.DIZ >/dev/null 2>&1
    zip -q "$zip" FILE_ID.DIZ >/dev/null 2>&1
    if [ -f FILE_ID.DIZ ]; then
      size=$(stat -c %s "$zip")
      date=$(date -r "$zip" +%m-%d-%y)
      first=1
      tr -d '\032' < FILE_ID.DIZ | tr '\r' '\n' | sed '/^$/d' | while IFS= read -r line; do
        if [ $first = 1 ]; then
          printf '%-12s %8s  %s  %s\r\n' "${zip^^}" "$size" "$date" "$line"
          first=0
        else
          printf '%33s %s\r\n' '|' "$line"
        fi
      done >> "$list"
      rm -f FILE_ID.DIZ
      cp -p "$zip" "$upload/" && flushed "$upload/$zip" && rm -f "$zip"
      continue
    fi
  fi
  cp -p "$zip" "$failed/" && flushed "$failed/$zip" && rm -f "$zip"
done
