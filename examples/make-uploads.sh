#!/usr/bin/env bash
# Rebuilds the example uploads in bbs/incoming with Info-ZIP zip. The
# archives are committed; run this only to change them.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export TZ=UTC
crlf() { printf '%s\r\n' "$@"; }

make_zip() {  # archive date members...
  local archive=$1 date=$2
  shift 2
  (cd "$work" && touch -d "$date" "$@" && rm -f "$archive" && zip -q -X "$archive" "$@")
  cp "$work/$archive" "$here/bbs/incoming/$archive"
  touch -d "$date" "$here/bbs/incoming/$archive"
}

rm -f "$here"/bbs/incoming/*
cd "$work"

crlf "BBS Door Kit v2.1 - build door games" "  for any FOSSIL-based board." \
     'Shareware, registration $15.' > FILE_ID.DIZ
head -c 3000 /dev/urandom > DOORKIT.EXE
crlf "Read me first." > README.TXT
make_zip DOORKIT.ZIP "1996-04-12 13:45" FILE_ID.DIZ DOORKIT.EXE README.TXT

crlf "Galactic Trader 3 - the space trading" "  door game, now with 8 players." > FILE_ID.DIZ
head -c 5000 /dev/urandom > TRADER.EXE
make_zip TRADER.ZIP "1995-11-03 08:10" TRADER.EXE FILE_ID.DIZ

# A name DOS cannot hold, as today's FTP and web clients send them: it is
# published under its short alias, DOOR-K~1.ZIP.
crlf "BBS Door Kit v2.2 - the new release," "  with ANSI music and 8 nodes." > FILE_ID.DIZ
head -c 3200 /dev/urandom > DOORKIT.EXE
make_zip door-kit-v2.2.zip "1997-01-20 19:30" FILE_ID.DIZ DOORKIT.EXE

crlf "QEdit-like text editor for DOS." > FILE_ID.DIZ
head -c 2000 /dev/urandom > EDIT.COM
make_zip textedit.zip "1997-02-27 22:05" FILE_ID.DIZ EDIT.COM

rm -f FILE_ID.DIZ
crlf "Upper case matters: this one is named in lower case." > file_id.diz
crlf "Some notes." > notes.txt
make_zip LOWDIZ.ZIP "1994-07-19 17:30" file_id.diz notes.txt
rm -f file_id.diz

head -c 1500 /dev/urandom > PICTURE.GIF
make_zip NODESC.ZIP "1993-03-05 12:00" PICTURE.GIF
