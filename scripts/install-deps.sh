#!/usr/bin/env bash
# Installs every Debian package needed to build, run, test and benchmark Galvora Live.
# Non-interactive and idempotent; runs apt-get update itself.
set -euo pipefail
PACKAGES=(
  build-essential cmake pkg-config ninja-build
  libsqlite3-dev sqlite3
  libpq-dev postgresql-15 postgresql-client-15
  libcivetweb-dev civetweb
  zlib1g-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  chromium
  curl wrk nginx-light procps
)
SUDO=""
[ "$(id -u)" = 0 ] || SUDO="sudo"
missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
# Debian starts a default cluster on install; the tests use their own throwaway clusters.
