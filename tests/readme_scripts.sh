#!/bin/sh
# Every script the README and docs/ name must run as written on a fresh clone:
# present in git with its execute bit. Exit 77 (skipped) outside a git
# checkout, where there are no modes to check.
cd "${1:-.}" || exit 1
# A clone owned by another user (CI as root) is still ours to read.
git() { command git -c safe.directory='*' "$@"; }
git rev-parse --is-inside-work-tree >/dev/null 2>&1 || { echo "not a git checkout: skipped"; exit 77; }
pages="README.md $(ls docs/*.md 2>/dev/null)"
# shellcheck disable=SC2086
scripts=$(grep -ho 'scripts/[A-Za-z0-9_.-]*\.sh' $pages | sort -u)
[ -n "$scripts" ] || { echo "README.md names no scripts"; exit 1; }
status=0
for s in $scripts; do
  mode=$(git ls-files -s -- "$s" | cut -d' ' -f1)
  if [ -z "$mode" ]; then
    echo "$s: named in the README or docs/ but not in git"
    status=1
  elif [ "$mode" != 100755 ]; then
    echo "$s: mode $mode in git, not executable (git update-index --chmod=+x $s)"
    status=1
  fi
done
[ $status = 0 ] && echo "executable in git: $(echo $scripts)"
exit $status
