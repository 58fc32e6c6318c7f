#!/usr/bin/env bash
# Installs what is missing, builds a Release and starts the program.
set -euo pipefail
cd "$(dirname "$0")"
. cmake/deps.sh
orvelle_install_deps

# All sources of a library in one unit: less CPU time than units of eight,
# and no longer on four cores (the units of different libraries build side by
# side).
build=build/release
options=(-G Ninja -DCMAKE_BUILD_TYPE=Release -DORVELLE_TESTS=OFF -DORVELLE_UNITY_BATCH_SIZE=0)
# Configured once per build folder and set of options: the build itself
# configures again when a CMake file changed, and a configuration of its own
# on every run would cost seconds with nothing to build.
stamp="$build/run-options"
if [ ! -f "$build/build.ninja" ] || [ "$(cat "$stamp" 2>/dev/null)" != "${options[*]}" ]; then
  cmake -S . -B "$build" "${options[@]}"
  printf '%s\n' "${options[*]}" >"$stamp"
fi
cmake --build "$build" -j "$(nproc)"

# The window needs a desktop; without one Qt would only abort.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "Built $build/orvelle, but it needs a desktop to show its window" >&2
  echo "(neither DISPLAY nor WAYLAND_DISPLAY is set). Start it from a desktop session," >&2
  echo "or on a virtual display: xvfb-run -a ./run.sh" >&2
  exit 1
fi
exec "$build/orvelle" "$@"
