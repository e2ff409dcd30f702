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
# Services the tests start as root switch to the service account, which must reach the build tree (a clone may lie
# below a folder only root can enter): give that one account the right to pass through, and nothing more.
if [ "$(id -u)" -eq 0 ]; then
  id amgate >/dev/null 2>&1 ||
    useradd --system --user-group --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin amgate
  path=""
  IFS=/ read -r -a parts <<<"${top#/}"
  for part in "${parts[@]}"; do
    path="$path/$part"
    setpriv --reuid=amgate --regid=amgate --clear-groups test -x "$path" || setfacl -m u:amgate:x "$path"
  done
fi
cd "$top/build/asan"
ctest --output-on-failure -j "$(nproc)" "$@"
