#!/usr/bin/env bash
# The Debian package built from this build tree: lintian passes it without
# an error, a warning or a hardening tag, it holds what a board needs where a
# board expects it, every manual page renders without a warning, and the
# programs unpacked from it process a small board together, started by the
# shipped cron line. The example systemd units are verified when
# systemd-analyze is there: accepted, rated 2.0 or below by its security
# check, and every system call of a run and a check allowed by the unit's
# filter. README "Setting up a board" is then followed on a fresh Debian
# tree (readme_board.sh).
#   package_test.sh SOURCE_DIR BUILD_DIR [hardened|unhardened]
# "unhardened" (a sanitizer or unoptimised tree) leaves out the hardening
# check; every other check holds for any build tree.
set -euo pipefail
source_dir=$(cd "$1" && pwd)
build_dir=$(cd "$2" && pwd)
hardening=${3:-hardened}

. "$source_dir/tests/script_support.sh"
for tool in cpack dpkg-deb dpkg-shlibdeps lintian; do
  command -v "$tool" >/dev/null || skip "$tool is not installed (apt-get install dpkg-dev lintian)"
done

# Short paths: a DOS path in the board's configuration holds 78 characters.
work=$(mktemp -d /tmp/kelpra-package.XXXXXX)
# The fresh Debian tree's /proc is let go before anything is removed.
trap 'umount "$work/chroot/proc" 2>/dev/null || true; rm -rf --one-file-system "$work"' EXIT

# Built into a directory of its own, so a "make package" result is left alone.
cpack -G DEB --config "$build_dir/CPackConfig.cmake" -B "$work/out" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack could not build the package"; }
debs=("$work"/out/kelpra_*.deb)
[ -f "${debs[0]}" ] || fail "cpack made no kelpra_*.deb"
deb=${debs[0]}
echo "Package: ${deb##*/}"

# Pedantic and informational tags shown too: the hardening tags are of the
# latter kind.
lintian -I --pedantic "$deb" >"$work/lintian.log" 2>&1 || true
grep -v 'running with root privileges' "$work/lintian.log" || true
if grep -E '^[EW]: ' "$work/lintian.log" >/dev/null; then fail "lintian reports errors or warnings"; fi
if [ "$hardening" = hardened ]; then
  if grep -E ' hardening-' "$work/lintian.log" >/dev/null; then fail "lintian finds the programs not hardened"; fi
else
  echo "a build tree without the hardening: the hardening was not checked"
fi

field() { dpkg-deb -f "$deb" "$1"; }
depends=$(field Depends)
echo "Depends: $depends"
# Computed by dpkg-shlibdeps: versioned, and naming the C library.
[[ $depends == *"libc6 (>= "* ]] || fail "Depends was not computed from the binaries"
[[ $(field Maintainer) == *@* ]] || fail "no maintainer address"
[ "$(field Description | wc -l)" -gt 2 ] || fail "no extended description"

dpkg-deb -x "$deb" "$work/root"
root=$work/root
doc=$root/usr/share/doc/kelpra
# The stand-ins are kelpra's helpers, kept off the common PATH.
programs=(usr/bin/kelpra usr/bin/kelpra-list usr/lib/kelpra/pkunzip usr/lib/kelpra/pkzip)
expected=(
  "${programs[@]}"
  usr/share/doc/kelpra/copyright usr/share/doc/kelpra/changelog.Debian.gz
  usr/share/doc/kelpra/README.md.gz
  usr/share/doc/kelpra/examples/systemd/kelpra@.service
  usr/share/doc/kelpra/examples/systemd/kelpra@.timer
  usr/share/doc/kelpra/examples/systemd/kelpra@.path
  usr/share/doc/kelpra/examples/cron.d/kelpra
  usr/share/doc/kelpra/examples/main.cfg
)
# Each page into the section its name ends in: kelpra.cfg.5 into man5.
pages=()
for page in "$source_dir"/doc/*.[1-9]; do
  name=${page##*/}
  pages+=("usr/share/man/man${name##*.}/$name.gz")
done
[[ " ${pages[*]} " == *" usr/share/man/man5/kelpra.cfg.5.gz "* ]] || fail "no kelpra.cfg(5) page"
expected+=("${pages[@]}")
for path in "${expected[@]}"; do
  [ -e "$root/$path" ] || fail "the package lacks /$path"
done
for name in pkunzip pkzip; do
  [ ! -e "$root/usr/bin/$name" ] || fail "/usr/bin/$name would shadow the sysop's own $name"
done
gzip -dc "$doc/README.md.gz" | cmp -s - "$source_dir/README.md" || fail "README.md.gz is not README.md"
[ ! -e "$doc/README.md" ] || fail "the package holds README.md uncompressed"
for path in "${pages[@]}"; do
  name=${path##*/}
  gzip -dc "$root/$path" | cmp -s - "$source_dir/doc/${name%.gz}" || fail "/$path is not doc/${name%.gz}"
done
if command -v man >/dev/null; then
  for path in "${pages[@]}"; do
    MANWIDTH=80 man --warnings=w -l "$root/$path" >/dev/null 2>"$work/man.err" ||
      fail "man cannot render /$path: $(cat "$work/man.err")"
    [ ! -s "$work/man.err" ] || fail "man warns on /$path: $(cat "$work/man.err")"
  done
else
  echo "man is not installed: the manual pages were not rendered"
fi
for path in "${programs[@]}"; do
  [ -x "$root/$path" ] || fail "/$path is not executable"
  if command -v readelf >/dev/null; then
    readelf -S "$root/$path" | grep -q '\.debug_info' && fail "/$path is not stripped"
    # Position-independent, as the README says: a PIE, static or not.
    if [ "$hardening" = hardened ]; then
      readelf -h "$root/$path" | grep -q 'Type: *DYN' || fail "/$path is not position-independent"
    fi
  fi
done

# Every example starts kelpra with an absolute configuration path, never a
# name looked up in the incoming directory first.
commands=$(grep -h -E '(^ExecStart=|^[^#].* kelpra )' "$doc"/examples/systemd/* "$doc"/examples/cron.d/*)
[ "$(wc -l <<<"$commands")" -ge 2 ] || fail "the examples start no kelpra run"
while read -r line; do
  [[ $line =~ kelpra\ +/ ]] || fail "an example names the configuration relatively: $line"
done <<<"$commands"

# The stand-ins' directory first on every example's PATH, and at line 6.
grep -q '^Environment=PATH=/usr/lib/kelpra:' "$doc/examples/systemd/kelpra@.service" ||
  fail "kelpra@.service does not put /usr/lib/kelpra first on PATH"
[ "$(sed -n 6p "$doc/examples/main.cfg")" = $'/usr/lib/kelpra\r' ] ||
  fail "line 6 of main.cfg is not /usr/lib/kelpra"
# One cron line, the same wherever it is shown: standard output to
# /dev/null, standard error left to cron's mail.
cron=$(grep -E '^[^#A-Z].* kelpra ' "$doc/examples/cron.d/kelpra")
[ "$(wc -l <<<"$cron")" = 1 ] || fail "cron.d/kelpra holds more than one kelpra line"
[[ $cron == *" PATH=/usr/lib/kelpra:"* ]] || fail "the cron line does not put /usr/lib/kelpra first: $cron"
[[ $cron == *" >/dev/null" && $cron != *"2>"* ]] || fail "the cron line does not leave only standard error to cron: $cron"
grep -qxF "    $cron" "$source_dir/README.md" || fail "README.md shows another cron line than cron.d/kelpra"
gzip -dc "$root/usr/share/man/man1/kelpra.1.gz" | grep -qxF "$cron" ||
  fail "kelpra(1) shows another cron line than cron.d/kelpra"

bin=$root/usr/bin
helpers=$root/usr/lib/kelpra
export TERM=dumb KELPRA_TODAY=2026-12-24

# Without an argument: the error exit's three lines, and status 0.
mkdir "$work/empty"
out=$(cd "$work/empty" && "$bin/kelpra" </dev/null 2>/dev/null | od -An -c | tr -s ' \n' ' ')
status=${PIPESTATUS[0]}
[ "$status" = 0 ] || fail "kelpra without an argument ended with status $status"
want=$(printf 'KELPRA v 1.0\r\n\r\nError : No command line parms.\r\n' | od -An -c | tr -s ' \n' ' ')
[ "$out" = "$want" ] || fail "kelpra without an argument printed:$out"

names=$("$bin/kelpra-list" "$source_dir/tests/testdata/DIZ.ZIP")
[ "$names" = $'FILE_ID.DIZ\nREADME.TXT\nSETUP.EXE' ] || fail "kelpra-list printed: $names"

# A board run by the unpacked programs alone, started by the shipped cron
# line as cron starts it (a bare environment, sh -c): PKUNZIP found along the
# line's PATH, PKZIP in the directory of line 6.
board=$work/board
mkdir -p "$board/incoming" "$board/files" "$board/failed"
cp "$source_dir/examples/bbs/incoming/DOORKIT.ZIP" "$source_dir/examples/bbs/incoming/NODESC.ZIP" \
  "$board/incoming/"
touch -d "1996-04-12 13:45" "$board/incoming/DOORKIT.ZIP"
# The shipped example configuration and cron line, moved to this board and
# to the unpacked programs.
sed -e "s|/srv/bbs/main|$board|" -e "s|^/usr/lib/kelpra|$helpers|" "$doc/examples/main.cfg" >"$board/kelpra.cfg"
command=$(sed -E -e 's/^([^ ]+ +){6}//' -e "s|/srv/bbs/main|$board|" -e "s|/etc/kelpra/main.cfg|$board/kelpra.cfg|" \
  -e "s|PATH=/usr/lib/kelpra:/usr/bin:|PATH=$helpers:$bin:/usr/bin:|" <<<"$cron")
# Traced, for the system calls the service unit's filter must allow: the
# programs as shipped (a sanitizer's runtime neither ships nor runs traced).
tracer=()
if [ "$hardening" = hardened ] && command -v strace >/dev/null && command -v systemd-analyze >/dev/null; then
  tracer=(strace -f -qq -o "$work/calls.txt")
fi
env -i SHELL=/bin/sh HOME="$work" LOGNAME=bbs TERM=dumb KELPRA_TODAY=2026-12-24 \
  "${tracer[@]}" /bin/sh -c "$command" </dev/null 2>"$work/run.err" || fail "the cron line's command failed"
grep -q 'kelpra: DOORKIT.ZIP, 3425 bytes: to the upload directory' "$work/run.err" ||
  fail "the cron line's run recorded no move of DOORKIT.ZIP: $(cat "$work/run.err")"
[ -f "$board/files/DOORKIT.ZIP" ] || fail "DOORKIT.ZIP did not reach the upload directory"
[ -f "$board/failed/NODESC.ZIP" ] || fail "NODESC.ZIP did not reach the failed directory"
grep -q '^DOORKIT.ZIP      3425  04-12-96  BBS Door Kit' "$board/FILES.BBS" ||
  fail "no file list entry for DOORKIT.ZIP: $(cat "$board/FILES.BBS")"
[ -z "$(ls "$board/incoming")" ] || fail "left in incoming: $(ls "$board/incoming")"

if command -v systemd-analyze >/dev/null; then
  # Instances of the templates, started from the unpacked kelpra.
  units=$work/units
  mkdir "$units"
  for kind in service timer path; do
    sed "s|/usr/bin/kelpra|$bin/kelpra|" "$doc/examples/systemd/kelpra@.$kind" >"$units/kelpra@main.$kind"
  done
  man=--man=yes
  command -v man >/dev/null || man=--man=no
  MANPATH=$root/usr/share/man systemd-analyze verify "$man" \
    "$units/kelpra@main.service" "$units/kelpra@main.timer" "$units/kelpra@main.path" ||
    fail "systemd-analyze verify rejects the example units"
  # Offline: the unit file as it stands, with no systemd running here.
  exposure=$(systemd-analyze security --offline=true "$units/kelpra@main.service" 2>&1 |
    sed -n 's/.*Overall exposure level for [^:]*: \([0-9.]*\).*/\1/p')
  echo "kelpra@.service exposure: ${exposure:-not rated}"
  [ -n "$exposure" ] && awk -v e="$exposure" 'BEGIN { exit !(e <= 2.0) }' ||
    fail "systemd-analyze security rates kelpra@.service ${exposure:-not at all}, over 2.0"
  if [ ${#tracer[@]} -gt 0 ]; then
    # A check too, of another board with an upload: what a sysop runs.
    (cd "$board/incoming" && cp "$source_dir/examples/bbs/incoming/TRADER.ZIP" . &&
      env -i PATH="$helpers:/usr/bin:/bin" TERM=dumb strace -f -qq -o "$work/check-calls.txt" \
        "$bin/kelpra" --check "$board/kelpra.cfg" >/dev/null 2>&1) || true
    filter=$(sed -n 's/^SystemCallFilter=//p' "$doc/examples/systemd/kelpra@.service")
    [ "$filter" = @system-service ] || fail "kelpra@.service filters system calls by $filter"
    # The group's calls, nested groups opened, and the calls every filter allows.
    systemd-analyze syscall-filter 2>/dev/null | awk '
      /^@/ { group = $1; next }
      NF == 1 && $1 !~ /^#/ { member[group] = member[group] " " $1 }
      function open(g,   n, i, names) {
        n = split(member[g], names, " ")
        for (i = 1; i <= n; i++) if (names[i] ~ /^@/) open(names[i]); else print names[i]
      }
      END { open("@system-service"); open("@default") }' | sort -u >"$work/allowed.txt"
    [ -s "$work/allowed.txt" ] || fail "systemd-analyze lists no system calls for @system-service"
    sed -E -n 's/^[0-9]+ +([a-z0-9_]+)\(.*/\1/p' "$work/calls.txt" "$work/check-calls.txt" |
      sort -u >"$work/used.txt"
    denied=$(comm -23 "$work/used.txt" "$work/allowed.txt" | tr '\n' ' ')
    [ -z "$denied" ] || fail "kelpra@.service's filter would stop a run at: $denied"
    echo "system calls of a run and a check: $(wc -l <"$work/used.txt"), all in @system-service"
  fi
else
  echo "systemd-analyze is not installed: the example units were not verified"
fi

status=0
"$source_dir/tests/readme_board.sh" "$source_dir" "$deb" "$work" || status=$?
[ "$status" = 0 ] || [ "$status" = 77 ] || fail "README \"Setting up a board\" does not work as written"
echo "PASS"
