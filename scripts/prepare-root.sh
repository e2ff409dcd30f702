#!/usr/bin/env bash
# Prepares an installation root for the service: seeds the configuration on first start.
#   prepare-root.sh ROOT BUILD     (BUILD: the build folder whose programs and modules the root uses)
set -euo pipefail
root=$1
build=$2
top=$(cd "$(dirname "$0")/.." && pwd)
export AM_ROOT=$root
mkdir -p "$root"
"$top/scripts/service-account.sh" "$top"
if [ ! -f "$root/data/ORDAConfig.sqlite" ]; then
  "$top/resources/config/seed.sh" "$root" "$build/family/propstore/amconfig"
fi
"$build/platform/registry/amreg" import /dev/stdin <<'REG'
Windows Registry Editor Version 5.00

[HKEY_LOCAL_MACHINE\SOFTWARE\Ambrel plc\Tessaly Email Filter\SMTP]
"IPAddressToBindTo"="127.0.0.1"
REG
"$build/platform/com/amregsvr" "$build/family/dnsblengine/libDNSBLEngine.so" >/dev/null
certs="$root/certs"
if [ ! -f "$certs/mycert.pem" ] || [ ! -f "$certs/mykey.pem" ]; then
  mkdir -p "$certs"
  openssl req -x509 -newkey rsa:2048 -nodes -days 825 -subj "/CN=localhost" \
    -keyout "$certs/mykey.pem" -out "$certs/mycert.pem" 2>/dev/null
  chmod 600 "$certs/mykey.pem"
  cp "$certs/mycert.pem" "$certs/mycacert.pem"
fi
if [ ! -e "$root/resources" ]; then
  ln -s "$build/resources" "$root/resources"
fi
