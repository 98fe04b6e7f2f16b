#!/usr/bin/env bash
# The Debian package built from this build tree: lintian passes it without
# an error, a warning or a hardening tag, it holds what a board needs, and
# the programs unpacked from it process a small board together. The example
# systemd units are verified when systemd-analyze is there.
#   package_test.sh SOURCE_DIR BUILD_DIR [hardened|unhardened]
# "unhardened" (a sanitizer or unoptimised tree) leaves out the hardening
# check; every other check holds for any build tree.
set -euo pipefail
source_dir=$(cd "$1" && pwd)
build_dir=$(cd "$2" && pwd)
hardening=${3:-hardened}

skip() {
  echo "SKIPPED: $*"
  exit 77
}
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
for tool in cpack dpkg-deb dpkg-shlibdeps lintian; do
  command -v "$tool" >/dev/null || skip "$tool is not installed (apt-get install dpkg-dev lintian)"
done

# Short paths: a DOS path in the board's configuration holds 78 characters.
work=$(mktemp -d /tmp/kelpra-package.XXXXXX)
trap 'rm -rf "$work"' EXIT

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
expected=(
  usr/bin/kelpra usr/bin/kelpra-list usr/bin/pkunzip usr/bin/pkzip
  usr/share/doc/kelpra/copyright usr/share/doc/kelpra/changelog.Debian.gz
  usr/share/doc/kelpra/examples/systemd/kelpra@.service
  usr/share/doc/kelpra/examples/systemd/kelpra@.timer
  usr/share/doc/kelpra/examples/systemd/kelpra@.path
  usr/share/doc/kelpra/examples/cron.d/kelpra
  usr/share/doc/kelpra/examples/main.cfg
)
for page in "$source_dir"/doc/*.1; do
  expected+=("usr/share/man/man1/${page##*/}.gz")
done
for path in "${expected[@]}"; do
  [ -e "$root/$path" ] || fail "the package lacks /$path"
done
for page in "$source_dir"/doc/*.1; do
  gzip -dc "$root/usr/share/man/man1/${page##*/}.gz" | cmp -s - "$page" ||
    fail "/usr/share/man/man1/${page##*/}.gz is not doc/${page##*/}"
done
for program in kelpra kelpra-list pkunzip pkzip; do
  file=$root/usr/bin/$program
  [ -x "$file" ] || fail "/usr/bin/$program is not executable"
  if command -v readelf >/dev/null; then
    readelf -S "$file" | grep -q '\.debug_info' && fail "/usr/bin/$program is not stripped"
  fi
done

# Every example starts kelpra with an absolute configuration path, never a
# name looked up in the incoming directory first.
commands=$(grep -h -E '(^ExecStart=|^[^#].* kelpra )' "$doc"/examples/systemd/* "$doc"/examples/cron.d/*)
[ "$(wc -l <<<"$commands")" -ge 2 ] || fail "the examples start no kelpra run"
while read -r line; do
  [[ $line =~ kelpra\ +/ ]] || fail "an example names the configuration relatively: $line"
done <<<"$commands"

bin=$root/usr/bin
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

# A board run by the unpacked programs alone: PKUNZIP found along PATH, PKZIP
# in the configured directory.
board=$work/board
mkdir -p "$board/incoming" "$board/files" "$board/failed"
cp "$source_dir/examples/bbs/incoming/DOORKIT.ZIP" "$source_dir/examples/bbs/incoming/NODESC.ZIP" \
  "$board/incoming/"
touch -d "1996-04-12 13:45" "$board/incoming/DOORKIT.ZIP"
# The shipped example configuration, moved to this board.
sed -e "s|/srv/bbs/main|$board|" -e "s|^/usr/bin|$bin|" "$doc/examples/main.cfg" >"$board/kelpra.cfg"
out=$(cd "$board/incoming" && PATH="$bin:/usr/bin:/bin" "$bin/kelpra" "$board/kelpra.cfg" \
  </dev/null 2>"$work/run.err")
[ -z "$out" ] || fail "the board run stopped: $out"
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
else
  echo "systemd-analyze is not installed: the example units were not verified"
fi
echo "PASS"
