#!/usr/bin/env bash
# Installs what is missing, builds every program with AddressSanitizer and
# UBSan (all sources of a target in one unit, which also finds clashing
# file-local names; the benchmarks and the fuzz targets among them) and runs
# every test, each benchmark program once and each fuzz target over its
# seeds; then builds the program as ./run.sh does, optimised, with the
# benchmarks beside it, and runs the crypto tests once more in that build;
# and runs the tree's worker, the TLS client and the core under
# ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")"
. cmake/deps.sh
orvelle_install_deps

# Formatting: every tracked C++ file must be as clang-format writes it with
# the repository's .clang-format (a few seconds, before the long build).
orvelle_install_deps clang-format
cmake/format_check.sh

# The sanitizer build puts all sources of each library and test program in
# one unit (the everyday build puts eight in a unit): so a name local to one
# file that another file of the same target also defines fails here, and the
# whole build costs less CPU time. cmake/unity_check.sh names such clashes.
# The layers compile at -O1 there, the test programs at -O0 (CMakeLists.txt,
# ORVELLE_LAYER_OPTIMISE): the tests take a third less CPU time for a little
# more compile time.
# It builds every program of the repository: the tests, the benchmarks
# (linked against the same shared libraries) and the fuzz targets as plain
# programs (fuzz/CMakeLists.txt).
build=build/asan
cmake -S . -B "$build" -G Ninja \
  -DCMAKE_BUILD_TYPE=Debug -DORVELLE_UNITY_BATCH_SIZE=0 \
  -DORVELLE_SANITIZE=ON -DORVELLE_WERROR=ON -DORVELLE_BENCH=ON
if ! cmake --build "$build" -j "$(nproc)"; then
  echo "The build failed. If the errors are redefinitions or ambiguous calls in a" >&2
  echo "unit under Unity/, two files of one target define the same file-local name:" >&2
  echo "bash cmake/unity_check.sh names each clash." >&2
  exit 1
fi

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export QT_QPA_PLATFORM=offscreen
# Every test suite in a process of its own, and every GoogleTest program once
# more whole, its cases shuffled (the tests labelled "whole",
# cmake/gtest_suites.cmake; a long one in parts): a case that depends on what
# ran before it in its process fails there. Every benchmark program runs once, each benchmark
# once over little data (label bench, bench/support/smoke.h), and every fuzz
# target over its committed seeds (label fuzz).
(cd "$build" && ctest --output-on-failure -j "$(nproc)" --timeout 600)

# The program as ./run.sh builds it (Release, all sources of a library in one
# unit, without the test hooks), and the crypto vectors once more in that
# optimised build without sanitizers:
# the masks of the constant-time code and the inline assembly depend on the
# optimiser. Only the crypto label's programs run here.
# Warnings are errors here: at -O3 the compiler follows copies through
# inlined code that the sanitizer build never inlines, and ./run.sh's build
# must stay silent. The benchmarks are built here too (about 2 minutes of
# CPU time on top of the 8 that the program and the crypto tests take), so
# that the README's benchmark build stays silent as well. The other test
# programs, the fuzz targets and the tools build silently optimised too, but
# would cost 15 more minutes of CPU time here: `cmake --build
# build/release-crypto` after this script builds them all.
release=build/release-crypto
cmake -S . -B "$release" -G Ninja \
  -DCMAKE_BUILD_TYPE=Release -DORVELLE_UNITY_BATCH_SIZE=0 -DORVELLE_TEST_HOOKS=OFF \
  -DORVELLE_SANITIZE=OFF -DORVELLE_WERROR=ON -DORVELLE_BENCH=ON
cmake --build "$release" -j "$(nproc)" --target orvelle tests_crypto benchmarks
(cd "$release" && ctest --output-on-failure -j "$(nproc)" --timeout 600 -L crypto)

# The tree's background worker under ThreadSanitizer: only the tree layer and
# its worker tests are built here, all sources of a target in one unit as in
# the sanitizer build (less CPU time).
tsan=build/tsan
root=$(pwd)
cmake -S . -B "$tsan" -G Ninja \
  -DCMAKE_BUILD_TYPE=Debug -DORVELLE_UNITY_BATCH_SIZE=0 \
  -DORVELLE_TSAN=ON -DORVELLE_WERROR=ON -DORVELLE_BENCH=OFF
cmake --build "$tsan" -j "$(nproc)" --target tree_tree_worker_test
(cd "$tsan" && TSAN_OPTIONS="halt_on_error=1 suppressions=$root/tests/widgets/tree/tsan.supp" ctest --output-on-failure -j "$(nproc)" \
  --timeout 600 -R '^ArborWorker$')

# The TLS client, its transport, the certificate stores (an item's lock and
# its storage's; not the two-process writers, which share no memory) and the
# core's threads (the check thread and the host manager, the database lock,
# the single-instance guard's listener) under ThreadSanitizer, in the same
# build as the tree's worker: only their test programs (and what they start)
# are built, not the fuzz targets that share their labels. No suppressions:
# these layers use no uninstrumented library that hands data between threads.
tsan=build/tsan
cmake -S . -B "$tsan" -G Ninja \
  -DCMAKE_BUILD_TYPE=Debug -DORVELLE_UNITY_BATCH_SIZE=0 \
  -DORVELLE_TSAN=ON -DORVELLE_WERROR=ON -DORVELLE_BENCH=OFF
cmake --build "$tsan" -j "$(nproc)" --target tls_tests tls_transport_tests core_tests \
  core_check_tests core_storage_tests x509_stores_tests
(cd "$tsan" && TSAN_OPTIONS="halt_on_error=1" ctest --output-on-failure -j "$(nproc)" \
  --timeout 900 -L '^(tls|core)$' -LE '^fuzz$')
(cd "$tsan" && TSAN_OPTIONS="halt_on_error=1" ctest --output-on-failure -j "$(nproc)" \
  --timeout 900 -L '^x509$' \
  -R '^(CertStoreKinds|CertStoreFiles|CertificateText|StoreFileLock|FileStorage|Storage|PemText|SystemCertStorage|TrustBundle)$')
