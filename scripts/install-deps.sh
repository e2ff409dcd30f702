#!/usr/bin/env bash
# Installs every Debian package the gateway needs to build, run and test. Idempotent: installs only what is missing.
set -euo pipefail

PACKAGES=(
  build-essential g++ binutils lld cmake ninja-build ccache pkg-config python3 acl
  clang libclang-rt-14-dev
  libicu-dev libssl-dev
  libgtest-dev libgmock-dev
  unixodbc-dev libsqliteodbc odbc-postgresql postgresql sqlite3 libsqlite3-dev
  libpython3.11-testsuite libgmime-3.0-dev gpg gpg-agent altermime
  libboost1.74-dev openssl gnutls-bin
  libc-ares-dev rbldnsd dnsmasq
  slapd ldap-utils libldap-dev python3-spf python3-yaml
  libqpid-proton-cpp12-dev rabbitmq-server
  swaks postfix dos2unix
  w3m python3-doc
  libgsf-1-dev libgsf-bin python3-pil python3-olefile p7zip-full gcab qpdf file zip xz-utils bzip2
  libwxgtk3.2-dev libgtk-3-dev xvfb xauth xdotool xclip imagemagick fonts-dejavu-core libxml2-dev
  poppler-utils libcairo2-dev locales libxtst-dev
  libarchive-dev libmspack-dev libarchive-tools sharutils zlib1g-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -ne 0 ]; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then
    SUDO="sudo"
  fi
  echo "install-deps: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  # postfix only lends its smtp-source and a private smtpd to the benchmark: leave the system's mail unconfigured.
  echo "postfix postfix/main_mailer_type select No configuration" | $SUDO debconf-set-selections
  # Another install may hold the package lock (several builds on one machine): wait for it instead of failing.
  $SUDO apt-get update -qq -o DPkg::Lock::Timeout=600
  $SUDO apt-get install -y -qq -o DPkg::Lock::Timeout=600 --no-install-recommends "${missing[@]}"
fi

# The queue pages' time dialog is tested on a 12-hour clock too: en_US gives one.
if ! locale -a 2>/dev/null | grep -qi '^en_US\.utf-\?8$'; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then
    SUDO="sudo"
  fi
  $SUDO localedef -i en_US -f UTF-8 en_US.UTF-8
fi
