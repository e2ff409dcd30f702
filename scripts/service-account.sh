#!/usr/bin/env bash
# The service account "amgate" that the services run as, made when missing. It owns the installation's
# run-time folders only; the configuration is root's and readable by its group (scripts/prepare-root.sh).
# With a folder argument the account may also pass through every folder above and including it (a clone may
# lie below a folder only root enters), and nothing more. Does nothing when not run by root: the services
# then stay the user who starts them.
set -euo pipefail
account=amgate
[ "$(id -u)" -eq 0 ] || exit 0
if ! getent passwd "$account" >/dev/null; then
  useradd --system --user-group --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$account"
fi
if [ $# -gt 0 ]; then
  folder=$(cd "$1" && pwd)
  path=""
  IFS=/ read -r -a parts <<<"${folder#/}"
  for part in "${parts[@]}"; do
    path="$path/$part"
    setpriv --reuid="$account" --regid="$account" --clear-groups test -x "$path" || setfacl -m "u:$account:x" "$path"
  done
fi
