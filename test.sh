#!/usr/bin/env bash
# Installs what is missing, checks that no file-local names clash in a unity
# build, builds with AddressSanitizer and UBSan, runs every test; then runs
# the crypto tests once more in an optimised build.
set -euo pipefail
cd "$(dirname "$0")"
. cmake/deps.sh
orvelle_install_deps

# First, cheaply: every library and test program also compiles with all its
# sources in one unit, so no name local to a file clashes with another file's
# (cmake/unity_check.sh names the clash).
bash cmake/unity_check.sh "$(nproc)"

build=build/asan
cmake -S . -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=Debug \
  -DORVELLE_SANITIZE=ON -DORVELLE_WERROR=ON -DORVELLE_BENCH=OFF
cmake --build "$build" -j "$(nproc)"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export QT_QPA_PLATFORM=offscreen
(cd "$build" && ctest --output-on-failure -j "$(nproc)" --timeout 600)

# The crypto vectors once more in an optimised build without sanitizers: the
# masks of the constant-time code and the inline assembly depend on the
# optimiser. Only the crypto label's programs are built; warnings stay
# warnings here (GCC 12 reports false -Wrestrict at -O3 in std::string).
release=build/release-crypto
cmake -S . -B "$release" -G Ninja \
  -DCMAKE_BUILD_TYPE=Release \
  -DORVELLE_SANITIZE=OFF -DORVELLE_WERROR=OFF -DORVELLE_BENCH=OFF
cmake --build "$release" -j "$(nproc)" --target tests_crypto
(cd "$release" && ctest --output-on-failure -j "$(nproc)" --timeout 600 -L crypto)

# The tree's background worker under ThreadSanitizer: only the tree layer and
# its worker tests are built here.
tsan=build/tsan
root=$(pwd)
cmake -S . -B "$tsan" -G Ninja \
  -DCMAKE_BUILD_TYPE=Debug \
  -DORVELLE_TSAN=ON -DORVELLE_WERROR=ON -DORVELLE_BENCH=OFF
cmake --build "$tsan" -j "$(nproc)" --target tree_tree_worker_test
(cd "$tsan" && TSAN_OPTIONS="halt_on_error=1 suppressions=$root/tests/widgets/tree/tsan.supp" ctest --output-on-failure -j "$(nproc)" \
  --timeout 600 -R '^ArborWorker$')
