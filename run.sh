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
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVELLE_TESTS=OFF \
  -DORVELLE_UNITY_BATCH_SIZE=0
cmake --build "$build" -j "$(nproc)"

# The window needs a desktop; without one Qt would only abort.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "Built $build/orvelle, but it needs a desktop to show its window" >&2
  echo "(neither DISPLAY nor WAYLAND_DISPLAY is set). Start it from a desktop session," >&2
  echo "or on a virtual display: xvfb-run -a ./run.sh" >&2
  exit 1
fi
exec "$build/orvelle" "$@"
