#!/usr/bin/env bash
# Seeds a new installation root's configuration store with the default configuration: the folders it names
# are created under the root, and the administrator address becomes postmaster@ this machine's name, so that
# every settings page takes the configuration as it stands.
#   seed.sh ROOT AMCONFIG     (AMCONFIG: the built amconfig program)
# The queue folders are the service account's (scripts/prepare-root.sh gives them); the store is written by
# whoever runs this, which for an installation is root.
set -euo pipefail
root=$1
amconfig=$2
here=$(cd "$(dirname "$0")" && pwd)
for folder in received processed pickup work failed; do
  mkdir -p -m 0750 "$root/queue/$folder"
done
if [ "$(id -u)" -eq 0 ] && getent passwd amgate >/dev/null; then
  for folder in received processed pickup work failed; do
    chown -h amgate:amgate "$root/queue/$folder"
  done
fi
# An address's domain needs two labels: a bare host name gets the conventional local domain.
host=$(hostname -f 2>/dev/null || hostname)
case $host in
  *.*) ;;
  *) host=$host.localdomain ;;
esac
seeded=$(mktemp)
trap 'rm -f "$seeded"' EXIT
sed "s/postmaster@localhost\.localdomain/postmaster@$host/g" "$here/default-config.txt" >"$seeded"
AM_ROOT=$root "$amconfig" load "$seeded" "DSN=ORDAConfig;"
