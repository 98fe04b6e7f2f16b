#!/bin/sh
# Large archives for the listing benchmark, written by the real archivers:
# Info-ZIP zip, arj, arc and Debian's jlha (jlha-utils) for LZH. Debian has
# no zoo, so the ZOO archive is written byte by byte (perl, below) in zoo's
# own layout. The archives are cached in bench/out/ and made only once.
#
#   bench/make_large_archives.sh [MEMBERS]     (default 100000)
set -eu

members=${1:-100000}
batch=1000
here=$(cd "$(dirname "$0")" && pwd)
out=$here/out
inputs=$out/members-$members
mkdir -p "$out"

# The members: small text files M0000001.TXT ... (8.3 names, as ARC needs),
# 1000 to a folder, written only when an archive is still to be made. arc expands every name it is given by reading the whole
# folder, so one folder of 100,000 files would take it hours.
missing=no
for ext in ZIP ARJ ARC LZH ZOO; do [ -s "$out/L$members.$ext" ] || missing=yes; done
if [ "$missing" = yes ] && [ ! -f "$inputs/.complete" ]; then
  echo "writing $members member files"
  rm -rf "$inputs"
  mkdir -p "$inputs"
  (cd "$inputs" && perl -e '
    my ($members, $batch) = @ARGV;
    for my $i (1 .. $members) {
      my $folder = sprintf("B%03d", int(($i - 1) / $batch));
      mkdir $folder unless -d $folder;
      my $name = sprintf("%s/M%07d.TXT", $folder, $i);
      open(my $f, ">", $name) or die "$name: $!";
      print $f "member $i\r\n";
      close $f;
    }' "$members" "$batch")
  touch "$inputs/.complete"
fi

# make_archive NAME COMMAND: runs COMMAND in the inputs folder to write
# $out/partial.EXT, then renames that to NAME, so an interrupted run leaves
# no half-written archive under the final name.
make_archive() {
  name=$1
  shift
  [ -s "$out/$name" ] && return 0
  echo "making $name"
  rm -f "$out"/partial.*
  start=$(date +%s)
  (cd "$inputs" && "$@")
  mv "$out/partial.${name##*.}" "$out/$name"
  rm -f "$out"/partial.*  # jlha leaves a backup of the archive it replaced
  echo "  $(($(date +%s) - start)) s"
}

paths() { find . -name 'M*.TXT' | sort; }
folders() { find . -mindepth 1 -maxdepth 1 -type d -name 'B*' | sort; }
each_folder() {
  for folder in $(folders); do (cd "$folder" && "$@"); done
}

zip_all() { paths | zip -q -X -j "$out/partial.ZIP" -@; }
arj_all() { each_folder arj a -y -i "$out/partial.ARJ" 'M*.TXT' >/dev/null; }
# arc keeps its members sorted by name; the names are already in order.
arc_all() { each_folder arc a "$out/partial.ARC" '*.TXT' >/dev/null; }
# Header level 1: the catalogue reads levels 0 and 1 (jlha writes 2 by default).
lzh_one() { jlha a1 "$out/partial.LZH" M*.TXT >/dev/null 2>&1; }
lzh_all() { each_folder lzh_one; }

# ZOO 2.10 layout: a 42-byte archive header, then per member a 56-byte
# directory entry (type 2, no variable part) and the stored data; the chain
# ends with an entry whose next is 0.
zoo_all() {
  paths | perl -e '
    binmode STDOUT;
    my @paths = map { chomp; $_ } <STDIN>;
    my $pos = 42;
    print pack("a20 V V V C C C V v C", "ZOO 2.10 Archive.\x1a", 0xFDC4A7DC, $pos,
               (-$pos) & 0xFFFFFFFF, 2, 0, 1, 0, 0, 0);
    for my $path (@paths) {
      open(my $f, "<", $path) or die "$path: $!";
      binmode $f;
      local $/;
      my $data = <$f>;
      close $f;
      (my $name = $path) =~ s{.*/}{};
      my $next = $pos + 56 + length($data);
      print pack("V C C V V v v v V V C C C C V v a13 v C v", 0xFDC4A7DC, 2, 0, $next,
                 $pos + 56, 0x2A55, 0x6000, 0, length($data), length($data), 2, 0, 0, 0,
                 0, 0, $name, 0, 127, 0), $data;
      $pos = $next;
    }
    print pack("V C C V V", 0xFDC4A7DC, 2, 0, 0, 0), "\0" x 42;
  ' >"$out/partial.ZOO"
}

make_archive "L$members.ZIP" zip_all
make_archive "L$members.ARJ" arj_all
make_archive "L$members.ARC" arc_all
make_archive "L$members.LZH" lzh_all
make_archive "L$members.ZOO" zoo_all
# The member files are written again (in seconds) should an archive be missing.
rm -rf "$inputs"
ls -l "$out"/L"$members".*
