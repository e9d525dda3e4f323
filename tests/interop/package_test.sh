#!/bin/bash
# Builds the Debian package, checks its copyright and changelog files, runs
# lintian on it when lintian is there (any error fails), installs it with dpkg,
# runs the installed program once, finds its manual page, removes the package
# and checks that all of it is gone.
#
# usage: package_test.sh [BUILD_DIR]
# With BUILD_DIR, cpack runs in that configured build folder; without it the
# program is configured and built afresh in a temporary folder.
# Exit 0 passed, 1 failed, 77 skipped (not root, or no dpkg, or cifsplit already
# installed on this machine, which the test must not touch).
set -u

SKIP=77
repo=$(cd "$(dirname "$0")/../.." && pwd)
program=/usr/bin/cifsplit
man_page=/usr/share/man/man1/cifsplit.1.gz
doc_dir=/usr/share/doc/cifsplit

skip() { echo "package test skipped: $*"; exit $SKIP; }
fail() { echo "package test FAILED: $*"; exit 1; }

[ "$(id -u)" -eq 0 ] || skip "dpkg -i needs root"
for tool in dpkg dpkg-deb dpkg-query cmake cpack; do
  command -v "$tool" >/dev/null || skip "$tool is missing"
done
if dpkg-query -W -f='${Status}' cifsplit 2>/dev/null | grep -q ' installed$'; then
  skip "a cifsplit package is installed already"
fi
[ -e "$program" ] && skip "$program exists already"

work=$(mktemp -d /tmp/cifsplit-package.XXXXXX)
installed=no
cleanup() {
  # A failed run still takes the package off the machine.
  [ "$installed" = yes ] && dpkg -r cifsplit >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT

if [ $# -ge 1 ]; then
  build=$(cd "$1" && pwd) || fail "no build folder $1"
else
  build=$work/build
  cmake -S "$repo" -B "$build" -DBUILD_TESTING=OFF >"$work/configure.log" 2>&1 ||
    { cat "$work/configure.log"; fail "configure"; }
  cmake --build "$build" -j "$(nproc)" >"$work/build.log" 2>&1 ||
    { tail -30 "$work/build.log"; fail "build"; }
fi

(cd "$build" && cpack -G DEB -B "$work/package") >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log"; fail "cpack -G DEB"; }
deb=$(ls "$work"/package/cifsplit_*.deb 2>/dev/null | head -1)
[ -n "$deb" ] || fail "cpack made no cifsplit_*.deb"
echo "built $(basename "$deb")"
dpkg-deb -f "$deb" Section | grep -qx science || fail "section is not science"
dpkg-deb -f "$deb" Depends | grep -q libc6 || fail "no dependency on libc6"
version=$(dpkg-deb -f "$deb" Version)
reader=$(dpkg-deb -c "$deb" | awk '$6 ~ /\/cifsplit-check\.so$/ { print substr($6, 2) }')
[ -n "$reader" ] || fail "the package holds no cifsplit-check.so, the CIF reader of --check"
archiver=$(dpkg-deb -c "$deb" | awk '$6 ~ /\/cifsplit-archive\.so$/ { print substr($6, 2) }')
[ -n "$archiver" ] || fail "the package holds no cifsplit-archive.so, the reader of compressed inputs and the writer of --tar"
dpkg-deb -f "$deb" Depends | grep -q libarchive13 || fail "no dependency on libarchive13, which compressed inputs and --tar load"

# The files are read from the package itself: dpkg may be told to leave out
# /usr/share/doc on this machine.
dpkg-deb -x "$deb" "$work/unpacked" || fail "dpkg-deb -x"
docs=$work/unpacked$doc_dir
copyright=$docs/copyright
[ -f "$copyright" ] || fail "no $doc_dir/copyright in the package"
[ "$(head -1 "$copyright")" = \
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ] ||
  fail "copyright is not in the machine-readable format: $(head -1 "$copyright")"
holders=$(sed -n 's/^Copyright (c) //p' "$repo/LICENSE")
[ -n "$holders" ] || fail "LICENSE has no 'Copyright (c)' line"
grep -qx "Copyright: $holders" "$copyright" || fail "copyright does not name '$holders'"
grep -qx 'License: Expat' "$copyright" || fail "copyright names no Expat (MIT) licence"
# Blank lines in a field are written " ."; a truly blank line ends the paragraph.
grep -n '^[[:space:]]\+$' "$copyright" && fail "copyright has lines of blanks only"
# The licence paragraph, unindented, is LICENSE's text after the copyright line.
sed -n '/^License: Expat$/,$p' "$copyright" | sed '1,/^License: Expat$/d' |
  sed -n '/^ /p' | sed 's/^ //; s/^\.$//' >"$work/license.deb"
sed '1,/^Copyright (c) /d' "$repo/LICENSE" | sed '/./,$!d' >"$work/license.src"
diff -u "$work/license.src" "$work/license.deb" >"$work/license.diff" ||
  { cat "$work/license.diff"; fail "the licence text in copyright differs from LICENSE"; }

changelog=$docs/changelog.gz
[ -f "$changelog" ] || fail "no $doc_dir/changelog.gz in the package"
gzip -t "$changelog" || fail "changelog.gz is not a gzip file"
# gzip's header: flags without a file name, no time stamp, maximum compression.
read -r -a header < <(od -An -tx1 -N9 "$changelog")
[ "${header[3]}" = 00 ] || fail "changelog.gz keeps a file name (gzip without -n)"
[ "${header[*]:4:4}" = "00 00 00 00" ] || fail "changelog.gz keeps a time stamp (gzip without -n)"
[ "${header[8]}" = 02 ] || fail "changelog.gz is not compressed with -9"
first=$(gzip -dc "$changelog" | head -1)
[[ "$first" == "cifsplit ($version) "* ]] ||
  fail "changelog.gz does not begin with version $version: $first"
if command -v dpkg-parsechangelog >/dev/null; then
  gzip -dc "$changelog" >"$work/changelog"
  parsed=$(dpkg-parsechangelog -l "$work/changelog" -S Version 2>"$work/parse.log") &&
    [ ! -s "$work/parse.log" ] ||
    fail "dpkg-parsechangelog cannot read changelog.gz: $(cat "$work/parse.log")"
  [ "$parsed" = "$version" ] || fail "changelog.gz is for version $parsed, the package $version"
fi

if command -v lintian >/dev/null; then
  # Errors fail; warnings and the rest are shown.
  lintian --fail-on error --display-info "$deb" >"$work/lintian.log" 2>&1
  status=$?
  grep -v '^running with root privileges' "$work/lintian.log"
  [ $status -eq 0 ] || fail "lintian exited $status"
  grep -q '^E: ' "$work/lintian.log" && fail "lintian reports errors"
  echo "lintian: no errors"
else
  echo "lintian is missing: the package was not checked by it"
fi

dpkg -i "$deb" || fail "dpkg -i"
installed=yes
[ -x "$program" ] || fail "$program not installed"

# Two blocks; the second has no header of its own and gets the first one's.
mkdir "$work/run"
cat >"$work/run/m.cif" <<'EOF'
data_one
_journal_name_full 'Made-up Letters'
_chemical_formula_sum 'C H4'
_computing_structure_refinement 'by hand'
_cell_length_a 5.0
data_two
_chemical_formula_sum 'C2 H6'
_cell_angle_beta ?
EOF
(cd "$work/run" && printf 'm\n1\n0\n' | "$program" >stdout 2>stderr)
status=$?
[ $status -eq 0 ] || fail "installed program exited $status: $(cat "$work/run/stderr")"
expected_one=$'data_      1\n_journal_name_full \'Made-up Letters\'\n_chemical_formula_sum \'C H4\'\n_cell_length_a 5.0'
expected_two=$'data_      2\n_journal_name_full \'Made-up Letters\'\n_chemical_formula_sum \'C2 H6\'\n_cell_angle_beta 90.'
[ "$(cat "$work/run/1.cif")" = "$expected_one" ] || fail "1.cif is: $(cat "$work/run/1.cif")"
[ "$(cat "$work/run/2.cif")" = "$expected_two" ] || fail "2.cif is: $(cat "$work/run/2.cif")"
grep -q 'Enter name of multiple CIF' "$work/run/stdout" || fail "no prompt on stdout"
# --check loads the CIF reader's module from where the package put it.
mkdir "$work/checked"
(cd "$work/checked" && "$program" --check ../run/m.cif >stdout 2>stderr)
status=$?
[ $status -eq 0 ] || fail "installed program with --check exited $status: $(cat "$work/checked/stderr")"
[ -f "$work/checked/2.cif" ] || fail "installed program with --check wrote no 2.cif"
# --tar loads the tar writer's module from there too.
(cd "$work/checked" && "$program" --tar=out.tar ../run/m.cif >stdout 2>stderr)
status=$?
[ $status -eq 0 ] || fail "installed program with --tar exited $status: $(cat "$work/checked/stderr")"
[ "$(tar -tf "$work/checked/out.tar" | tr '\n' ' ')" = "1.cif 2.cif " ] ||
  fail "the archive of --tar holds: $(tar -tf "$work/checked/out.tar" 2>&1)"
# A compressed input loads the archive module from there too.
mkdir "$work/packed"
gzip -c "$work/run/m.cif" >"$work/packed/m.cif.gz"
(cd "$work/packed" && "$program" m.cif.gz >stdout 2>stderr)
status=$?
[ $status -eq 0 ] || fail "installed program on a gzip input exited $status: $(cat "$work/packed/stderr")"
cmp -s "$work/packed/2.cif" "$work/checked/2.cif" || fail "the gzip input's 2.cif is not the plain input's"

if grep -rqs '^path-exclude=/usr/share/doc' /etc/dpkg/dpkg.cfg.d/; then
  echo "dpkg excludes /usr/share/doc on this machine: the installed files are not looked for"
else
  [ -f "$doc_dir/copyright" ] || fail "$doc_dir/copyright not installed"
  [ -f "$doc_dir/changelog.gz" ] || fail "$doc_dir/changelog.gz not installed"
fi

if grep -rqs '^path-exclude=/usr/share/man' /etc/dpkg/dpkg.cfg.d/; then
  echo "dpkg excludes manual pages on this machine: the page is not looked for"
else
  [ -f "$man_page" ] || fail "$man_page not installed"
  if command -v man >/dev/null; then
    [ "$(man -w cifsplit)" = "$man_page" ] || fail "man -w cifsplit finds '$(man -w cifsplit 2>&1)'"
  else
    echo "man is missing: only the file was looked for"
  fi
fi

dpkg -r cifsplit || fail "dpkg -r"
installed=no
[ -e "$program" ] && fail "$program left after dpkg -r"
[ -e "$man_page" ] && fail "$man_page left after dpkg -r"
[ -e "$doc_dir" ] && fail "$doc_dir left after dpkg -r"
[ -e "$reader" ] && fail "$reader left after dpkg -r"
[ -e "$archiver" ] && fail "$archiver left after dpkg -r"
if command -v man >/dev/null && man -w cifsplit >/dev/null 2>&1; then
  fail "man still finds cifsplit after dpkg -r"
fi
dpkg-query -W -f='${Status}' cifsplit 2>/dev/null | grep -q 'ok installed' &&
  fail "dpkg still lists cifsplit as installed"
echo "package test passed: copyright and changelog in place, installed, ran, found its manual page, removed cleanly"
