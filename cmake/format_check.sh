#!/usr/bin/env bash
# The formatting check: every C++ source and header the repository tracks
# (or only the files named) must already be as clang-format with the
# repository's .clang-format would write it. Nothing is changed; each file
# that differs is listed with the lines clang-format would change, and the
# check fails.
#
#   cmake/format_check.sh              every tracked .cpp and .h file
#   cmake/format_check.sh FILE...      only these (say, $(git diff --name-only main))
#
# The generated tables (*.inc) are left as their generators write them.
# Debian 12's clang-format (14) is the reference: another version may break
# some lines differently.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
if ! command -v clang-format >/dev/null; then
  echo "format check: clang-format is missing (Debian package clang-format)" >&2
  exit 1
fi

files=()
if [ $# -gt 0 ]; then
  for f in "$@"; do
    case "$f" in
      *.cpp | *.h) [ -f "$f" ] && files+=("$f") ;;
    esac
  done
elif git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
else
  mapfile -t files < <(find security core widgets html ui tests bench fuzz \
    -name '*.cpp' -o -name '*.h' 2>/dev/null | sort)
fi
[ ${#files[@]} -eq 0 ] && exit 0

# A few dozen files per clang-format run, one run per core: the whole tree
# takes seconds.
out=$(printf '%s\0' "${files[@]}" |
  xargs -0 -n 40 -P "$(nproc)" clang-format --style=file --dry-run -Werror 2>&1)
if [ -n "$out" ]; then
  printf '%s\n' "$out" >&2
  bad=$(printf '%s\n' "$out" | sed -nE 's/^([^: ]+\.(cpp|h)):[0-9]+:[0-9]+: error: .*/\1/p' | sort -u)
  echo "format check: these files are not as clang-format writes them:" >&2
  printf '  %s\n' $bad >&2
  echo "format check: run clang-format -i on them" >&2
  exit 1
fi
echo "format check: ${#files[@]} files as clang-format writes them"
