#!/usr/bin/env bash
# The unity check: every library and test program must compile with all its
# sources in one unit. The builds put eight sources in a unit, so a name
# local to one file (anonymous namespace, file-level alias) that another
# file of the same library or test program also defines compiles today and
# breaks the build, or quietly calls the other file's function, as soon as
# an added file moves the two into one unit. This configures
# build/unity-check with one unit per target, parses every unit
# (cmake/unity_syntax_only.sh) without compiling it, and names each clash.
#
#   cmake/unity_check.sh [jobs]     (default: all cores)
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build/unity-check"
jobs=${1:-$(nproc)}
log="$build/unity_check.log"

mkdir -p "$build"
if ! cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DORVELLE_UNITY_BATCH_SIZE=0 -DCMAKE_DISABLE_PRECOMPILE_HEADERS=ON \
  -DORVELLE_SANITIZE=OFF -DORVELLE_TSAN=OFF -DORVELLE_WERROR=ON -DORVELLE_BENCH=OFF \
  -DORVELLE_TESTS=ON -DORVELLE_FUZZ=OFF \
  -DCMAKE_CXX_COMPILER_LAUNCHER="$root/cmake/unity_syntax_only.sh" \
  -DCMAKE_C_COMPILER_LAUNCHER="$root/cmake/unity_syntax_only.sh" \
  "-DCMAKE_CXX_LINKER_LAUNCHER=$root/cmake/unity_syntax_only.sh;--link" \
  -DCMAKE_CXX_FLAGS=-fdiagnostics-plain-output -DCMAKE_C_FLAGS=-fdiagnostics-plain-output \
  >"$log" 2>&1; then
  cat "$log" >&2
  echo "unity check: the configuration failed" >&2
  exit 1
fi

# The unity units of every target; building them builds what they need
# first (generated sources, Qt's moc, the glyph generators).
mapfile -t units < <(ninja -C "$build" -t targets all |
  grep -oE '^[^:]*/Unity/unity_[0-9]+_(cxx\.cxx|c\.c)\.o' | sort -u)
if [ ${#units[@]} -eq 0 ]; then
  echo "unity check: no unity units found in $build" >&2
  exit 1
fi
if ! ninja -C "$build" -k 0 -j "$jobs" "${units[@]}" >>"$log" 2>&1; then
  tail -40 "$log" >&2
  echo "unity check: the build failed before every unit was checked (log: $log)" >&2
  exit 1
fi

mapfile -t clashes < <(for u in "${units[@]}"; do
  [ -s "$build/$u.clash" ] && echo "$build/$u.clash"
done)
if [ ${#clashes[@]} -eq 0 ]; then
  echo "unity check: the ${#units[@]} libraries and test programs compile as one unit each"
  exit 0
fi

# Per target: the errors that name a clash, each with the notes that point at
# the other definition, in repository paths. Errors that only follow from a
# clash are counted, not shown; a unit without a clash error shows its first
# errors.
{
  echo "unity check FAILED: names clash when all sources of a library or test program"
  echo "share one unit (the build puts eight sources in a unit, so such a clash breaks"
  echo "the build as soon as files move between units)."
  for f in "${clashes[@]}"; do
    target=${f#"$build/"}
    target=${target#tests/}
    target=${target#CMakeFiles/}
    target=${target%%.dir/*}
    echo
    echo "  $target:"
    awk -v root="$root/" '
      function rel(line, i) {
        while ((i = index(line, root)) > 0) line = substr(line, 1, i - 1) substr(line, i + length(root))
        return line
      }
      # The clashing name: the last part of the first quoted name, without
      # its arguments.
      function key(line, q) {
        if (!match(line, /'"'"'[^'"'"']*'"'"'/)) return line
        q = substr(line, RSTART + 1, RLENGTH - 2)
        sub(/\(.*$/, "", q); sub(/ \[.*$/, "", q); sub(/^.*[ :]/, "", q)
        return q
      }
      / error: / {
        errors++
        keep = 0
        if ($0 ~ /redefinition|conflicting declaration|conflicts with a previous declaration|ambiguating|is ambiguous/) {
          clashes++
          if (!seen[key($0)]++) { shown++; keep = 1; print "    " rel($0) }
        } else if (errors - clashes <= 5) {
          other[errors - clashes] = rel($0)
        }
        next
      }
      / note: / { if (keep && $0 ~ /previous|old declaration|candidate|defined here|declared here/) print "      " rel($0); next }
      END {
        if (shown == 0) for (i = 1; i <= 5 && i <= errors; i++) { print "    " other[i]; shown++ }
        if (errors > shown) printf "    (%d more errors on the same names or following from them)\n", errors - shown
      }' "$f"
  done
  echo
  echo "Give a name local to a file (anonymous namespace, file-level alias) a name of its"
  echo "own within its library or test program, or move a helper that two files need into"
  echo "a header they share. The compiler's whole report: build/unity-check/**/*.clash"
  echo "(cmake/unity_check.sh runs this check alone)."
} >&2
exit 1
