#!/bin/sh
# Builds the page into build-web/page/: index.html and hdcprobe.js, one
# script that holds the program (the host's identification and simulated
# PC, built to WebAssembly by Emscripten, web/CMakeLists.txt), fflate for
# the ZIP members it inflates (from web/node_modules, npm ci), and the
# page's own code (web/page.js). A build that no source is newer than is
# kept. Debian's emscripten runs its tools on the node on PATH, which may
# not look in Debian's folder of node modules: NODE_PATH names it.
set -e
cd "$(dirname "$0")/.."
. scripts/common.sh
out=build-web/page

acorn=$(dpkg -L node-acorn 2>/dev/null | grep '/acorn/package.json$' | head -n 1)
[ -n "$acorn" ] && NODE_PATH=$(dirname "$(dirname "$acorn")")${NODE_PATH:+:$NODE_PATH} && export NODE_PATH
if ! command -v emcmake >/dev/null 2>&1; then
  say "error: no Emscripten (emcmake) to build the page with: scripts/deps.sh installs it"
  exit 1
fi
sh scripts/web-deps.sh

stamp=build-web/.built-page
if [ -f "$out/hdcprobe.js" ] && [ -e "$stamp" ] &&
   [ -z "$(find CMakeLists.txt cmake $(probe_folders) app sim emulator profiles identify web/CMakeLists.txt web/wasm \
           web/index.html web/page.js web/package-lock.json -newer "$stamp" 2>/dev/null | head -n 1)" ]; then
  exit 0
fi
say "building the page ..."
mkdir -p build-web
touch "$stamp.new"
if [ ! -f build-web/CMakeCache.txt ]; then
  quietly emcmake cmake -S web -B build-web -G Ninja
fi
quietly cmake --build build-web -j "$(nproc 2>/dev/null || echo 2)"

# The one script: fflate (its licence kept), the program in a scope of its
# own where there is no fetch (its WebAssembly is in the script itself, as
# a data: address, which it would otherwise try to fetch first), then
# the page.
mkdir -p "$out.new"
{
  echo "// HDCPROBE's page: fflate $(sed -n 's/^ *"version": "\(.*\)",$/\1/p' web/node_modules/fflate/package.json | head -n 1), the program, the page."
  echo "/*"
  cat web/node_modules/fflate/LICENSE
  echo "*/"
  cat web/node_modules/fflate/umd/index.js
  echo
  echo "var createHdcprobe = (function () {"
  echo "var fetch;"
  cat build-web/hdcprobe.js
  echo
  echo "return createHdcprobe;"
  echo "})();"
  cat web/page.js
} >"$out.new/hdcprobe.js"
cp web/index.html "$out.new/index.html"
rm -rf "$out"
mv "$out.new" "$out"
mv "$stamp.new" "$stamp"
