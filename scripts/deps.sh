#!/bin/sh
# Installs the Debian packages that building and testing need, and any
# named as arguments, when they are missing: as root directly, otherwise
# through sudo. The page's npm packages are scripts/web-deps.sh's, which
# scripts/web.sh calls.
set -e
. "$(dirname "$0")/common.sh"

PACKAGES="git g++ cmake ninja-build pkgconf libgtest-dev zlib1g-dev libtomlplusplus-dev libx86emu-dev libarchive-dev libbz2-dev liblzma-dev libzstd-dev nettle-dev libmd-dev liblz4-dev nlohmann-json3-dev clang clang-format libclang-rt-14-dev tmux xz-utils dosbox mame mame-tools mtools python3 zip unzip p7zip-full lzip zstd gcab genisoimage arj console-data groff-base nasm emscripten node-acorn chromium $*"
# The page's packages come through npm; a node of its own on PATH is used
# where there is one, else Debian's.
command -v npm >/dev/null 2>&1 || PACKAGES="$PACKAGES npm"

missing=""
for p in $PACKAGES; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  SUDO=""
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
  SUDO="sudo -n"
elif command -v sudo >/dev/null 2>&1 && [ -t 0 ]; then
  SUDO="sudo"
else
  echo "error: these Debian packages are missing:$missing" >&2
  echo "       install them as root (apt-get install$missing) and run this again." >&2
  exit 1
fi
say "installing Debian packages:$missing ..."
export DEBIAN_FRONTEND=noninteractive
quietly $SUDO apt-get update -qq || true
# shellcheck disable=SC2086
quietly $SUDO apt-get install -y -qq $missing
