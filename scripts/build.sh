#!/usr/bin/env bash
# Configures and builds one flavour of the tree:
#   build.sh release [bench|all]   optimised: what an installation runs (run.sh), the benchmarks, or everything
#   build.sh asan                  AddressSanitizer + UndefinedBehaviorSanitizer: everything the tests run
#   build.sh fuzz                  clang + libFuzzer: the fuzzers and what they link
set -euo pipefail
flavour=${1:-release}
what=${2:-}
top=$(cd "$(dirname "$0")/.." && pwd)
dir="$top/build/$flavour"

case "$flavour" in
  release) opts=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DAM_SANITIZE=OFF) ;;
  asan)    opts=(-DCMAKE_BUILD_TYPE=Debug -DAM_SANITIZE=ON) ;;
  fuzz)    opts=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DAM_SANITIZE=ON -DAM_FUZZ=ON
                 -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++) ;;
  *) echo "build.sh: unknown flavour '$flavour' (release, asan or fuzz)" >&2; exit 2 ;;
esac
case "$flavour:$what" in
  release:)    target=installed ;;
  release:bench) target=benchmarks ;;
  release:all | asan: | asan:all) target=all ;;
  fuzz: | fuzz:all) target=fuzzers ;;  # the rest of the tree is built by the other flavours
  *) echo "build.sh: unknown target '$what' for $flavour (release takes bench or all)" >&2; exit 2 ;;
esac

if [ ! -f "$dir/build.ninja" ]; then
  cmake -S "$top" -B "$dir" -G Ninja "${opts[@]}"
fi
cmake --build "$dir" -j "$(nproc)" --target "$target"
