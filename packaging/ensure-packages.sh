#!/usr/bin/env bash
# Makes sure the Debian packages named are installed.
#   packaging/ensure-packages.sh PKG...
# All installed: says nothing, exits 0. Some missing, as root: installs them
# with apt-get (the package lists are refreshed only then) and exits 0, or 2 if
# that fails. Some missing, not root: prints the one line that installs them
# and exits 1, changing nothing.
set -euo pipefail

[ $# -gt 0 ] || { echo "usage: $0 PKG..." >&2; exit 2; }

if ! command -v dpkg-query >/dev/null || ! command -v apt-get >/dev/null; then
  echo "This needs a Debian-like system with dpkg and apt-get; install these yourself: $*" >&2
  exit 2
fi

missing=()
for package in "$@"; do
  # One status line per installed architecture; any fully installed one will do.
  dpkg-query -W -f='${Status}\n' "$package" 2>/dev/null | grep -qx 'install ok installed' ||
    missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "Missing Debian packages: ${missing[*]}. Install them with:" >&2
  echo "  sudo apt-get install --no-install-recommends ${missing[*]}" >&2
  exit 1
fi

echo "Installing the missing Debian packages: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
# Standard input is not apt's to read: CI has none, and a pipe is someone else's.
if ! { apt-get update -q &&
       apt-get install -y -q --no-install-recommends "${missing[@]}"; } </dev/null; then
  echo "apt-get could not install: ${missing[*]}" >&2
  exit 2
fi
