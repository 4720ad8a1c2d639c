#!/bin/sh
# Every C++ file of the project as .clang-format lays it out; tables and
# the Open Watcom #pragma aux blocks are fenced by "// clang-format off".
# To fix what it finds: clang-format -i FILE. Skipped (77) without
# clang-format 14 (scripts/deps.sh installs it): other versions lay out
# some lines otherwise.
cd "${1:-.}" || exit 1
version=$(clang-format --version 2>/dev/null) || { echo "clang-format is not installed"; exit 77; }
case $version in
  *" version 14."*) ;;
  *) echo "not clang-format 14: $version"; exit 77 ;;
esac
# The fuzzers' kept inputs are data, build*/ are build trees; the .inc
# files are rows of tables included into one.
files=$(find . \( -name .git -o -name 'build*' -o -path ./fuzz/corpus \) -prune -o \
  \( -name '*.cpp' -o -name '*.h' \) -type f -print | sort)
# shellcheck disable=SC2086
clang-format --dry-run -Werror $files
