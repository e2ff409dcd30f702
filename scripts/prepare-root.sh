#!/usr/bin/env bash
# Prepares an installation root for the services (run.sh's step before the start; safe to run again):
#   prepare-root.sh ROOT BUILD     (BUILD: the build folder whose programs and modules the root uses)
# Run by root, the configuration (registry/, data/, certs/) is root's and only readable by the service
# account's group: folders 0750, files 0640. The account owns its run-time folders (queue/, log/, run/, tmp/,
# reports/) and nothing else. An earlier version's configuration, which the account owned, is taken back with
# its content. Run by another user, everything stays that user's.
set -euo pipefail
root=$1
build=$2
top=$(cd "$(dirname "$0")/.." && pwd)
account=amgate
export AM_ROOT=$root
umask 027

# Exits, naming it, at a folder on the way to $1 (excluded) that a user other than root may change: not root's,
# or writable by its group or others without the sticky bit (in /tmp only root renames root's entries). A link
# on the way is root's, and so is every folder on the way to where it leads.
refuse_changeable_above() {
  local path="" part info target
  local -a parts
  IFS=/ read -r -a parts <<<"${1#/}"
  unset 'parts[${#parts[@]}-1]'
  for part in "" "${parts[@]}"; do
    path="${path%/}/$part"
    [ -e "$path" ] || [ -L "$path" ] || return 0  # what is missing, mkdir makes as root's alone
    read -r -a info <<<"$(stat -c '%u %a %F' -- "$path")"
    if [ -L "$path" ] && [ "${info[0]}" -eq 0 ] && target=$(realpath -e -- "$path"); then
      refuse_changeable_above "$target/."
    elif [ "${info[0]}" -ne 0 ] || [ "${info[2]}" != directory ] ||
         { (( 8#${info[1]} & 8#022 )) && ! (( 8#${info[1]} & 8#1000 )); }; then
      echo "prepare-root.sh: $path, above the root, may be changed by a user other than root, who could put" \
        "another folder at the root's name; give a root below folders only root may change" >&2
      exit 1
    fi
  done
}
# Run by root: nobody else may change a folder on the way to the root, which the steps below name by its path.
if [ "$(id -u)" -eq 0 ]; then
  case $root in /*) refuse_changeable_above "$root" ;; *) refuse_changeable_above "$PWD/$root" ;; esac
fi
mkdir -p "$root"
# Every step below names the root by its path: a link there (planted where others may write) would lead them all
# elsewhere.
if [ -L "$root" ]; then
  echo "prepare-root.sh: $root is a link; give the folder itself" >&2
  exit 1
fi

as_root=0
if [ "$(id -u)" -eq 0 ]; then
  as_root=1
  "$top/scripts/service-account.sh" "$top"
  # Before anything is written into it: what the account owned is root's again, the root itself first (taken
  # through a descriptor that follows no link), so that nobody else can put another folder at its name.
  "$build/family/certstore/amownership" "$root" "$account"
  # Root's, entered by the account's group.
  chown root:"$account" "$root"
  chmod 0750 "$root"
fi

# The configuration folders are folders: root reads and writes through them.
for folder in registry data certs; do
  if [ -L "$root/$folder" ] || { [ -e "$root/$folder" ] && [ ! -d "$root/$folder" ]; }; then
    echo "prepare-root.sh: $root/$folder is not a folder; remove it and run again" >&2
    exit 1
  fi
done

# The account's own folders, below root's root folder: nothing else can stand in their place.
for folder in queue log run tmp reports; do
  path="$root/$folder"
  if [ -L "$path" ]; then
    echo "prepare-root.sh: $path is a link; remove it and run again" >&2
    exit 1
  fi
  mkdir -p "$path"
  chmod 0750 "$path"
  [ $as_root -eq 0 ] || chown -h "$account:$account" "$path"
done
# The pipe folder is the account's; made as the account, whatever it left in run/ is not followed.
if [ $as_root -eq 1 ]; then
  setpriv --reuid="$account" --regid="$account" --clear-groups mkdir -p -m 0750 "$root/run/pipe"
else
  mkdir -p -m 0750 "$root/run/pipe"
fi

# One copy per installation: the service holds a lock of root's that the account can neither replace nor re-link.
# A running copy holds the file's inode, so an existing file is never replaced.
if [ $as_root -eq 1 ]; then
  install -d -o root -g "$account" -m 0750 "$root/lock"
  [ -e "$root/lock/ORDARCV.lock" ] || install -o root -g "$account" -m 0640 /dev/null "$root/lock/ORDARCV.lock"
else
  mkdir -p -m 0750 "$root/lock"
fi
# Root's pipes (the administration server's) beside the lock, where only root makes names.
if [ -L "$root/pipe" ]; then
  echo "prepare-root.sh: $root/pipe is a link; remove it and run again" >&2
  exit 1
fi
if [ $as_root -eq 1 ]; then
  install -d -o root -g root -m 0750 "$root/pipe"
else
  mkdir -p -m 0750 "$root/pipe"
fi

# First start: the embedded configuration store gets the default configuration.
if [ ! -f "$root/data/ORDAConfig.sqlite" ]; then
  "$top/resources/config/seed.sh" "$root" "$build/family/propstore/amconfig"
fi

# The listeners bind to loopback only: a registry value, set on every start so a moved checkout still works.
"$build/platform/registry/amreg" import /dev/stdin <<'REG'
Windows Registry Editor Version 5.00

[HKEY_LOCAL_MACHINE\SOFTWARE\Ambrel plc\Tessaly Email Filter\SMTP]
"IPAddressToBindTo"="127.0.0.1"
REG

# The DNS blacklist engine is an in-process COM server: its class entry points at this build's module.
"$build/platform/com/amregsvr" "$build/family/dnsblengine/libDNSBLEngine.so" >/dev/null
# So is the file-type classifier the message model creates; it loads the decomposition engine from the
# installation's ContentAccess folder, the build's copy.
"$build/platform/com/amregsvr" "$build/fileclassify/libFerrinClassify.so" >/dev/null
if [ -L "$root/ContentAccess" ] || [ ! -e "$root/ContentAccess" ]; then
  ln -sfn "$build/ContentAccess" "$root/ContentAccess"
fi

# Implicit TLS (port 4650) needs a certificate: a self-signed one in the default PEM folder on first start.
certs="$root/certs"
if [ ! -f "$certs/mycert.pem" ] || [ ! -f "$certs/mykey.pem" ]; then
  mkdir -p "$certs"
  openssl req -x509 -newkey rsa:2048 -nodes -days 825 -subj "/CN=localhost" \
    -keyout "$certs/mykey.pem.new" -out "$certs/mycert.pem.new" 2>/dev/null
  cp "$certs/mycert.pem.new" "$certs/mycacert.pem.new"
  # For the service to read: the take-back lets its group read only what the group could read before.
  [ $as_root -eq 0 ] || chgrp "$account" "$certs/mycert.pem.new" "$certs/mycacert.pem.new" "$certs/mykey.pem.new"
  for name in mykey.pem mycert.pem mycacert.pem; do
    mv "$certs/$name.new" "$certs/$name"
  done
fi

# The service loads its texts from $AM_ROOT/resources: the build's copy of the bundles, root's.
if [ ! -e "$root/resources" ]; then
  ln -s "$build/resources" "$root/resources"
fi

# What the steps above made takes the layout's owner and mode.
if [ $as_root -eq 1 ]; then
  "$build/family/certstore/amownership" "$root" "$account" >/dev/null
else
  chmod -R u=rwX,g=rX,o= "$root/registry" "$root/data" "$root/certs"
fi
