#!/bin/sh
# The compiler launcher of the header check (cmake/header_check.cmake): the
# compiler only parses the unit, and an empty object stands in for its
# output, so that the build sees the step done.
out=""
prev=""
for arg in "$@"; do
  [ "$prev" = "-o" ] && out="$arg"
  prev="$arg"
done
"$@" -fsyntax-only || exit 1
: >"$out"
