#!/usr/bin/env bash
# Installs what is missing, builds the optimised flavour, prepares the installation root (seeded on first
# start, an earlier version's configuration taken back) and runs the receive service in the foreground.
set -euo pipefail
top=$(cd "$(dirname "$0")" && pwd)
"$top/scripts/install-deps.sh"
"$top/scripts/build.sh" release
build="$top/build/release"
export AM_ROOT=${AM_ROOT:-$top/var}

# The configuration is root's and only readable by the service account "amgate", which owns the queue, log,
# run, tmp and reports folders alone (scripts/prepare-root.sh).
"$top/scripts/prepare-root.sh" "$AM_ROOT" "$build"

echo "run.sh: built into $build; installation root $AM_ROOT"
echo "run.sh: receive service on 127.0.0.1:2525 and implicit TLS 127.0.0.1:4650; stop it with Ctrl-C (SIGTERM), reload with SIGHUP"
if [ "$(id -u)" -eq 0 ]; then
  # Started as the account, as systemd starts it: no phase of the service runs as root. It keeps only the
  # right to bind ports below 1024.
  exec setpriv --reuid=amgate --regid=amgate --init-groups --inh-caps=+net_bind_service \
    --ambient-caps=+net_bind_service "$build/receiveservice/ORDARCV"
fi
exec "$build/receiveservice/ORDARCV"
