#!/bin/sh
# The page's npm packages (web/package-lock.json) into web/node_modules,
# when they are missing or older than the lock: fflate, which the page
# holds, and playwright-core, which drives Debian's chromium in its test.
set -e
cd "$(dirname "$0")/../web"
. ../scripts/common.sh
if [ -f node_modules/.package-lock.json ] && [ ! package-lock.json -nt node_modules/.package-lock.json ]; then
  exit 0
fi
if ! command -v npm >/dev/null 2>&1; then
  say "error: no npm to install the page's packages with (web/package.json)"
  exit 1
fi
say "installing the page's npm packages ..."
quietly npm ci --no-audit --no-fund --ignore-scripts </dev/null
