#!/usr/bin/env bash
# README "Setting up a board", followed literally on a fresh Debian tree: a
# minimal debootstrap of the host's release, the package installed with
# dpkg, the section's commands run as root one by one, then two ticks of
# the installed cron line as cron runs it (the second with uploads placed
# by the board's user, as the BBS places them) and one run of the service
# unit's command line. Every described upload must be listed and moved.
#   readme_board.sh SOURCE_DIR DEB WORK_DIR
# Exit 77 (with the reason) where no tree can be made here.
set -euo pipefail
source_dir=$1
deb=$2
work=$3

. "$source_dir/tests/script_support.sh"
[ "$(id -u)" = 0 ] || skip "a chroot needs root"
command -v debootstrap >/dev/null || skip "debootstrap is not installed (apt-get install debootstrap)"

# The section's commands: the indented block after its "as root" line.
commands=$(awk '
  /^## / { in_section = ($0 == "## Setting up a board") }
  in_section && /^With the package installed, as root/ { in_block = 1; next }
  in_block && /^    / { print substr($0, 5); started = 1; next }
  in_block && started { exit }
' "$source_dir/README.md")
[ -n "$commands" ] || fail "README \"Setting up a board\" shows no commands to run as root"
grep -q '^adduser .*bbs' <<<"$commands" || fail "the README's setup makes no bbs user"
while read -r line; do
  line=${line%%#*}
  [[ $line != *" kelpra "* || $line == *"runuser -u bbs -- env PATH=/usr/lib/kelpra:"* ]] ||
    fail "a README setup line runs kelpra as another user than bbs or without the cron line's PATH: $line"
done <<<"$commands"

# The host's release, from the host's own mirror.
. /etc/os-release
suite=${VERSION_CODENAME:-bookworm}
mirror=$(sed -n 's/^URIs: *\([^ ]*\).*/\1/p' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -1)
[ -n "$mirror" ] || mirror=$(awk '$1 == "deb" && $2 !~ /^\[/ { print $2; exit }' /etc/apt/sources.list 2>/dev/null)
mirror=${mirror:-http://deb.debian.org/debian}

root=$work/chroot
cleanup() {
  mountpoint -q "$root/proc" && umount "$root/proc"
  return 0
}
trap cleanup EXIT
if ! debootstrap --variant=minbase "$suite" "$root" "$mirror" >"$work/debootstrap.log" 2>&1; then
  tail -5 "$work/debootstrap.log"
  skip "debootstrap could not make a $suite tree from $mirror"
fi
mount -t proc proc "$root/proc"
inside() { chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root "$@"; }

cp "$deb" "$root/tmp/kelpra.deb"
inside dpkg -i /tmp/kelpra.deb >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg -i refused the package"; }
! inside getent passwd bbs >/dev/null || fail "the fresh tree already has a bbs user"

# The section's lines, as root, each in a shell of its own.
while read -r line; do
  echo "# $line"
  inside /bin/sh -ec "$line" || fail "the README's setup line failed: $line"
done <<<"$commands"
inside getent passwd bbs >/dev/null || fail "the README's setup made no bbs user"

# A tick as cron runs the installed line: its user, /bin/sh -c, cron's
# bare environment.
cron=$(grep -E '^[^#A-Z].* kelpra ' "$root/etc/cron.d/kelpra")
user=$(awk '{ print $6 }' <<<"$cron")
[ "$user" = bbs ] || fail "the cron line runs as $user, not bbs"
cron_command=$(sed -E 's/^([^ ]+ +){6}//' <<<"$cron")
tick() {
  inside runuser -u bbs -- /usr/bin/env -i SHELL=/bin/sh HOME=/nonexistent LOGNAME=bbs \
    PATH=/usr/bin:/bin /bin/sh -c "$cron_command" </dev/null 2>"$work/tick.err"
}
board=$root/srv/bbs/main

tick || fail "the first tick failed"
[ ! -s "$work/tick.err" ] || fail "a tick with nothing to do wrote: $(cat "$work/tick.err")"
[ -f "$board/FILES.BBS" ] || fail "the first tick made no file list"
owner=$(inside stat -c %U /srv/bbs/main/FILES.BBS)
[ "$owner" = bbs ] || fail "the file list belongs to $owner"

# Uploads as the BBS leaves them: written by the board's user.
uploads() {
  mkdir -p "$root/tmp/uploads"
  for name in "$@"; do
    cp "$source_dir/examples/bbs/incoming/$name" "$root/tmp/uploads/"
    inside runuser -u bbs -- cp "/tmp/uploads/$name" /srv/bbs/main/incoming/
  done
}
# Each described upload listed once, moved, and nothing left waiting.
listed() {
  local name
  for name in "$@"; do
    [ "$(grep -c "^$name " "$board/FILES.BBS")" = 1 ] ||
      fail "$name is not listed once: $(cat "$board/FILES.BBS") $(cat "$work/tick.err")"
    [ -f "$board/files/$name" ] || fail "$name did not reach the upload directory"
  done
  [ -z "$(ls "$board/incoming")" ] || fail "left in incoming: $(ls "$board/incoming")"
}

uploads DOORKIT.ZIP NODESC.ZIP TRADER.ZIP
tick || fail "the second tick failed"
cat "$work/tick.err"
grep -q 'kelpra: 2 files moved, 3 files processed$' "$work/tick.err" || fail "the second tick's record"
! grep -q 'lost' "$work/tick.err" || fail "the second tick lost an entry"
listed DOORKIT.ZIP TRADER.ZIP
[ -f "$board/failed/NODESC.ZIP" ] || fail "NODESC.ZIP did not reach the failed directory"

# The service unit's command line, run as its User= in its
# WorkingDirectory= with its PATH, for the board main.
unit=$root/usr/share/doc/kelpra/examples/systemd/kelpra@.service
setting() { sed -n "s/^$1=//p" "$unit" | sed 's/%i/main/g'; }
unit_user=$(setting User)
[ "$unit_user" = bbs ] || fail "kelpra@.service runs as ${unit_user:-root}, not bbs"
uploads textedit.zip
inside runuser -u "$unit_user" -- /usr/bin/env -i "$(setting Environment)" \
  /bin/sh -c "cd $(setting WorkingDirectory) && exec $(setting ExecStart)" </dev/null 2>"$work/tick.err" ||
  fail "the unit's command line failed"
cat "$work/tick.err"
listed DOORKIT.ZIP TRADER.ZIP TEXTEDIT.ZIP
echo "the README's board: set up as written, 3 entries by the cron line and the unit"
