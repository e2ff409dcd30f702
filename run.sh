#!/usr/bin/env bash
# Installs what is missing, builds the optimised flavour, seeds the installation root on first start and runs
# the receive service in the foreground.
set -euo pipefail
top=$(cd "$(dirname "$0")" && pwd)
"$top/scripts/install-deps.sh"
"$top/scripts/build.sh" release
build="$top/build/release"
export AM_ROOT=${AM_ROOT:-$top/var}
mkdir -p "$AM_ROOT"

# First start: the embedded configuration store gets the default configuration.
if [ ! -f "$AM_ROOT/data/ORDAConfig.sqlite" ]; then
  "$build/family/propstore/amconfig" load "$top/resources/config/default-config.txt" "DSN=ORDAConfig;"
fi

echo "run.sh: built into $build; installation root $AM_ROOT"
echo "run.sh: the receive service is not part of this build yet, so there is nothing to run."
