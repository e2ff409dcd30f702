#!/usr/bin/env bash
# Configures and builds one flavour of the tree: "release" (optimised, for run.sh and the benchmarks)
# "asan" (AddressSanitizer + UndefinedBehaviorSanitizer, for the tests) or "fuzz" (clang + libFuzzer).
set -euo pipefail
flavour=${1:-release}
top=$(cd "$(dirname "$0")/.." && pwd)
dir="$top/build/$flavour"

case "$flavour" in
  release) opts=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DAM_SANITIZE=OFF) ;;
  asan)    opts=(-DCMAKE_BUILD_TYPE=Debug -DAM_SANITIZE=ON) ;;
  fuzz)    opts=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DAM_SANITIZE=ON -DAM_FUZZ=ON
                 -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++) ;;
  *) echo "build.sh: unknown flavour '$flavour' (release, asan or fuzz)" >&2; exit 2 ;;
esac

if [ ! -f "$dir/build.ninja" ]; then
  cmake -S "$top" -B "$dir" -G Ninja "${opts[@]}"
fi
if [ "$flavour" = fuzz ]; then
  # Only the fuzzers and what they link; the rest of the tree is built by the other flavours.
  cmake --build "$dir" -j "$(nproc)" --target fuzzers
else
  cmake --build "$dir" -j "$(nproc)"
fi
