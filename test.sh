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
# Services the tests start as root switch to the service account, which must reach the build tree.
"$top/scripts/service-account.sh" "$top"
cd "$top/build/asan"
# Most tests wait on servers, children and time-outs rather than compute, and each has its own installation root,
# ports (tests/harness reserves them) and X display, so at least eight run side by side even where there are fewer
# cores. AM_TEST_JOBS overrides.
jobs=${AM_TEST_JOBS:-$(( $(nproc) > 8 ? $(nproc) : 8 ))}
ctest --output-on-failure -j "$jobs" "$@"
