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

# Started by root, the service switches to the service account once its ports are bound (registry values "User"
# and "Group" of the SMTP key, default amgate), and must still reach the installation root in the checkout;
# started by another user it stays that user.
"$top/scripts/service-account.sh" "$top"

# First start: the embedded configuration store gets the default configuration.
if [ ! -f "$AM_ROOT/data/ORDAConfig.sqlite" ]; then
  "$top/resources/config/seed.sh" "$AM_ROOT" "$build/family/propstore/amconfig"
fi

# The listeners bind to loopback only: a registry value, set on every start so a moved checkout still works.
"$build/platform/registry/amreg" import /dev/stdin <<'REG'
Windows Registry Editor Version 5.00

[HKEY_LOCAL_MACHINE\SOFTWARE\Ambrel plc\Tessaly Email Filter\SMTP]
"IPAddressToBindTo"="127.0.0.1"
REG

# The DNS blacklist engine is an in-process COM server: its class entry points at this build's module.
"$build/platform/com/amregsvr" "$build/family/dnsblengine/libDNSBLEngine.so" >/dev/null

# Implicit TLS (port 4650) needs a certificate: a self-signed one in the default PEM folder on first start.
certs="$AM_ROOT/certs"
if [ ! -f "$certs/mycert.pem" ] || [ ! -f "$certs/mykey.pem" ]; then
  mkdir -p "$certs"
  openssl req -x509 -newkey rsa:2048 -nodes -days 825 -subj "/CN=localhost" \
    -keyout "$certs/mykey.pem" -out "$certs/mycert.pem" 2>/dev/null
  chmod 600 "$certs/mykey.pem"
  cp "$certs/mycert.pem" "$certs/mycacert.pem"
fi

# The service loads its texts from $AM_ROOT/resources: the build's copy of the bundles.
if [ ! -e "$AM_ROOT/resources" ]; then
  ln -s "$build/resources" "$AM_ROOT/resources"
fi

echo "run.sh: built into $build; installation root $AM_ROOT"
echo "run.sh: receive service on 127.0.0.1:2525 and implicit TLS 127.0.0.1:4650; stop it with Ctrl-C (SIGTERM), reload with SIGHUP"
exec "$build/receiveservice/ORDARCV"
