#!/bin/sh
# The durable move of one file done by hand with coreutils: a copy keeping
# its dates, the copy and its directory flushed to the disk, then the
# source deleted.
#
#   bench/hand_move.sh FILE DIR
set -e
cp -p "$1" "$2/"
sync "$2/$(basename "$1")" "$2"
rm "$1"
