#!/usr/bin/env bash
# Builds cifsplit (what is installed, no tests) and splits the bundled example,
# examples/multi.cif, into a new folder try-XXXX/. Installs what the build
# needs first (as root; otherwise prints the command to run and stops).
set -euo pipefail
cd "$(dirname "$0")"

# gemmi-dev and tao-pegtl-dev: the CIF reader of --check, header-only;
# libarchive-dev and zlib1g-dev: the reader of compressed inputs and archives, and the tar writer of --tar.
packaging/ensure-packages.sh g++ cmake make gemmi-dev tao-pegtl-dev libarchive-dev zlib1g-dev

jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
# Everything that `cmake --install build` installs: the program, the reader of
# --check and the compressed manual page.
cmake --build build -j "$jobs"

# A new folder each time: the program never overwrites a file.
folder=$(mktemp -d try-XXXX)
echo
echo "\$ build/cifsplit -v -C $folder examples/multi.cif"
build/cifsplit -v -C "$folder" examples/multi.cif
echo
echo "\$ ls $folder"
ls "$folder"
echo
echo "\$ cat $folder/2.cif"
cat "$folder/2.cif"
