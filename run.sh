#!/usr/bin/env bash
# Installs what is missing, builds a Release and starts the program.
set -euo pipefail
cd "$(dirname "$0")"
. cmake/deps.sh
orvelle_install_deps

build=build/release
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DORVELLE_TESTS=OFF
cmake --build "$build" -j "$(nproc)"

exec "$build/orvelle" "$@"
