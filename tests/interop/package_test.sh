#!/bin/bash
# Builds the Debian package, installs it with dpkg, runs the installed program
# once, finds its manual page, removes the package and checks that both are gone.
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
if command -v man >/dev/null && man -w cifsplit >/dev/null 2>&1; then
  fail "man still finds cifsplit after dpkg -r"
fi
dpkg-query -W -f='${Status}' cifsplit 2>/dev/null | grep -q 'ok installed' &&
  fail "dpkg still lists cifsplit as installed"
echo "package test passed: installed, ran, found its manual page, removed cleanly"
