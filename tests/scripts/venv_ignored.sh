#!/usr/bin/env bash
# The folder of the README's `python3 -m venv ... DIR` line is ignored by
# git in the checkout SOURCE.
#
#   venv_ignored.sh SOURCE
set -u
src=$1
git -C "$src" rev-parse --is-inside-work-tree >/dev/null 2>&1 || exit 77
line=$(grep -o 'python3 -m venv --system-site-packages [^ ]*' "$src/README.md" | head -n 1)
dir=${line##* }
[ -n "$line" ] && [ -n "$dir" ] || { echo "FAIL: the README makes no venv"; exit 1; }
if ! git -C "$src" check-ignore -q --no-index "$dir/bin/python"; then
  echo "FAIL: the README's venv $dir/ would show in git status"
  exit 1
fi
