#!/usr/bin/env bash
# Builds and runs every test twice: a normal build (build/) and an
# AddressSanitizer + UndefinedBehaviorSanitizer build (build-asan/), which also runs
# short fuzz sessions. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/common.sh
vexo_install_packages
jobs=$(vexo_jobs)
export QT_QPA_PLATFORM=offscreen

# The corpus of real pictures is not part of the checkout; without it every test that
# reads it skips, so say so where nobody can miss it, at the start and at the end.
corpus=${VEXO_CORPUS:-$PWD/../shared/corpus}
corpus_warning() {
  [ -d "$corpus" ] && return 0
  echo "!!! WARNING: no picture corpus at $corpus: the corpus tests are SKIPPED" >&2
  echo "!!! (set VEXO_CORPUS to the folder of real PICT files)" >&2
}
corpus_warning

echo "== normal build (build/)"
# Tests and benchmarks on, also in a build/ that ./run.sh set up without them.
vexo_configure_release -DVEXO_TESTS=ON -DVEXO_BENCH=ON
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs" -LE fuzz

echo "== sanitizer build (build-asan/)"
CC=clang CXX=clang++ cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVEXO_WERROR=ON -DVEXO_SANITIZE=ON -DVEXO_FUZZ=ON -DVEXO_BENCH=OFF
cmake --build build-asan -j "$jobs"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/tests/lsan.supp
ctest --test-dir build-asan --output-on-failure -j "$jobs"
echo "== all tests passed in both builds"
corpus_warning
