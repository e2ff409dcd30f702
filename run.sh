#!/usr/bin/env bash
# Installs what is missing, builds the optimised flavour and runs the receive service in the foreground.
set -euo pipefail
top=$(cd "$(dirname "$0")" && pwd)
"$top/scripts/install-deps.sh"
"$top/scripts/build.sh" release
export AM_ROOT=${AM_ROOT:-$top/var}
mkdir -p "$AM_ROOT"
echo "run.sh: built into $top/build/release; installation root $AM_ROOT"
echo "run.sh: the receive service is not part of this build yet, so there is nothing to run."
