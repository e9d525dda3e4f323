#!/usr/bin/env bash
# Builds cifsplit and runs it once on examples/multi.cif in a fresh folder try/,
# answering its three questions: input multi, first number 1, no inserted lines.
# Installs what the build needs first (as root; otherwise prints the command).
set -euo pipefail
cd "$(dirname "$0")"

packaging/ensure-packages.sh g++ cmake make

jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
cmake --build build --target cifsplit -j "$jobs"

# try/ holds a list of the files this script put there, with their checksums.
# An old try/ is removed only when it holds exactly those files, unchanged: so
# nothing a user put or edited there is ever deleted.
folder=try
list=.made-by-try.sh
refuse() {
  echo "try.sh: $folder/ $*" >&2
  echo "try.sh: it is left as it is; move it away or remove it yourself, then run ./try.sh again." >&2
  exit 1
}
if [ -L "$folder" ] || { [ -e "$folder" ] && [ ! -d "$folder" ]; }; then
  refuse "exists and is not a plain folder."
elif [ -d "$folder" ] && [ -n "$(ls -A "$folder")" ]; then
  [ -f "$folder/$list" ] && [ ! -L "$folder/$list" ] ||
    refuse "exists and was not made by this script."
  # Names in the list are plain file names, never paths.
  names=$(sed 's/^[0-9a-f]\{64\}  //' "$folder/$list")
  grep -qvx '[A-Za-z0-9_][A-Za-z0-9._-]*' <<<"$names" &&
    refuse "has a list of made files that this script did not write."
  while IFS= read -r entry; do
    [ "$entry" = "$list" ] && continue
    [ -f "$folder/$entry" ] && [ ! -L "$folder/$entry" ] && grep -qxF -- "$entry" <<<"$names" ||
      refuse "holds '$entry', which this script did not make."
  done < <(ls -A "$folder")
  # A made file the user has removed since is no reason to stop.
  present=$(cd "$folder" && while IFS= read -r line; do
              [ ! -e "${line#*  }" ] || printf '%s\n' "$line"
            done <"$list")
  [ -z "$present" ] ||
    (cd "$folder" && sha256sum --quiet --strict -c >/dev/null 2>&1 <<<"$present") ||
    refuse "holds files changed since this script made them."
  while IFS= read -r name; do
    rm -f -- "$folder/$name"
  done <<<"$names"
  rm -f -- "$folder/$list"
fi
# rmdir, not rm -r: a file that came in meanwhile stops it.
[ -d "$folder" ] && rmdir "$folder"
mkdir "$folder"

cp examples/multi.cif "$folder/"
record() { (cd "$folder" && find . -maxdepth 1 -type f ! -name "$list" -printf '%f\0' |
              sort -z | xargs -0 -r sha256sum -- >"$list"); }
record

echo "Running cifsplit in $folder/ with the answers: multi, 1, 0"
status=0
(cd "$folder" && printf 'multi\n1\n0\n' | ../build/cifsplit) || status=$?
# The prompts end without a line break.
echo
record
[ $status -eq 0 ] || { echo "try.sh: cifsplit exited $status" >&2; exit $status; }

echo "Files in $folder/ (multi.cif is the input, copied there):"
ls -l "$folder"
# The first output file is numbered with the second answer.
first=1.cif
[ -f "$folder/$first" ] || { echo "try.sh: cifsplit wrote no $first" >&2; exit 1; }
echo
echo "==> $folder/$first <=="
cat "$folder/$first"
