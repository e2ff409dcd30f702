#!/usr/bin/env bash
# Installs what is missing, builds the sanitizer flavour and runs every test with ctest.
set -euo pipefail
top=$(cd "$(dirname "$0")" && pwd)
"$top/scripts/install-deps.sh"
"$top/scripts/build.sh" asan
"$top/scripts/build.sh" fuzz
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
rm -rf "$top/build/asan/testroot"
cd "$top/build/asan"
ctest --output-on-failure -j "$(nproc)" "$@"
