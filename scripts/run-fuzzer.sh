#!/usr/bin/env bash
# Runs one libFuzzer program for a bounded time on a scratch copy of its seed corpus.
# Usage: run-fuzzer.sh PROGRAM SEED_FOLDER SECONDS. Fails when the program is missing or finds a crash.
# A dictionary SEED_FOLDER.dict beside the seed folder, when present, is handed to the fuzzer.
set -euo pipefail
prog=$1 seeds=$2 seconds=$3
if [ ! -x "$prog" ]; then
  echo "run-fuzzer: $prog is not built (build the fuzz flavour: scripts/build.sh fuzz)" >&2
  exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/corpus" "$work/artifacts"
cp -r "$seeds"/. "$work/corpus/"
dict=()
if [ -f "$seeds.dict" ]; then dict=(-dict="$seeds.dict"); fi
"$prog" "${dict[@]}" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
  -artifact_prefix="$work/artifacts/" "$work/corpus"
