#!/usr/bin/env bash
# Installs every Debian package needed to build, run, test and benchmark Galvora Live.
# Non-interactive and idempotent; runs apt-get update itself.
set -euo pipefail
PACKAGES=(
  build-essential cmake pkg-config ninja-build
  libsqlite3-dev sqlite3
  libpq-dev postgresql-15 postgresql-client-15
  libmicrohttpd-dev
  zlib1g-dev libxxhash-dev libqrencode-dev nlohmann-json3-dev libicu-dev libssl-dev
  qt6-base-dev fonts-dejavu-core
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  chromium zbar-tools
  curl wrk nginx-light procps python3
  linux-perf
  nodejs
  clang libclang-rt-14-dev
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
# npm: part of some nodejs builds, a package of its own in Debian's.
command -v npm >/dev/null || $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends npm
# The browser tests' driver (playwright-core, pinned by the lock file; it downloads no browser).
if [ ! -d "$(dirname "$0")/../tests/browser/node_modules/playwright-core" ]; then
  (cd "$(dirname "$0")/../tests/browser" && npm ci --no-audit --no-fund --loglevel=error)
fi
# Debian starts a default cluster on install; the tests use their own throwaway clusters.
