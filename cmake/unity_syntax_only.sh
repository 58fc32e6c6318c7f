#!/usr/bin/env bash
# The compiler launcher of the unity check (cmake/unity_check.sh). A unity
# unit (an object under .../Unity/) is only parsed and checked: that finds
# every clash of the unit's names at a fraction of the cost of compiling it.
# An empty object stands in for its output, and what the compiler reports is
# kept beside it in <object>.clash instead of failing the build, so that a
# clash in a lower library does not stop the units above it from being
# checked (their Qt code generators wait for the lower libraries' archives).
# Every other source (the generators that run during the build) compiles as
# usual, through ccache when there is one.
#
# As the linker launcher (first argument --link) it links as usual, and where
# that fails, as it must for a program made of the empty objects, it leaves
# an empty file: nothing in the check runs such a program.
link=0
if [ "${1:-}" = "--link" ]; then
  link=1
  shift
fi
out=""
prev=""
for arg in "$@"; do
  [ "$prev" = "-o" ] && out="$arg"
  prev="$arg"
done
if [ $link -eq 1 ]; then
  "$@" 2>/dev/null || : >"$out"
  exit 0
fi
case "$out" in
  */Unity/*)
    rm -f "$out.clash"
    if ! LC_ALL=C "$@" -fsyntax-only 2>"$out.clash"; then
      cat "$out.clash" >&2
    else
      rm -f "$out.clash"
    fi
    : >"$out"
    ;;
  *)
    if command -v ccache >/dev/null; then exec ccache "$@"; fi
    exec "$@"
    ;;
esac
