#!/usr/bin/env bash
# Installs the Debian packages Galvora Live needs, by purpose:
#   install-deps.sh            everything: build, window, tests and benchmarks
#   install-deps.sh build      building and running galvora-live (the command line, the demo)
#   install-deps.sh window     the operator window galvora-live-console (Qt 6), besides build
#   install-deps.sh test       the tests, benchmarks and packaging tools, besides build and window
#   install-deps.sh --list P   prints the packages of purpose P (build, window, test, all)
# Non-interactive and idempotent; runs apt-get update itself when something is missing.
set -euo pipefail

# Building and running galvora-live.
BUILD_PACKAGES=(
  build-essential cmake pkg-config ninja-build
  libsqlite3-dev
  libpq-dev
  libmicrohttpd-dev
  zlib1g-dev libxxhash-dev libqrencode-dev nlohmann-json3-dev libicu-dev libssl-dev
)
# The operator window.
WINDOW_PACKAGES=(
  qt6-base-dev fonts-dejavu-core
)
# Tests, benchmarks, sanitizers, fuzzing and packaging.
TEST_PACKAGES=(
  sqlite3
  postgresql-15 postgresql-client-15
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  chromium zbar-tools
  curl wrk nginx-light procps python3
  linux-perf
  nodejs
  clang libclang-rt-14-dev
  dpkg-dev lintian file
)

list=false
if [ "${1:-}" = --list ]; then
  list=true
  shift
fi
purposes=("$@")
[ ${#purposes[@]} -gt 0 ] || purposes=(all)
PACKAGES=()
npm_too=false
for purpose in "${purposes[@]}"; do
  case "$purpose" in
    build) PACKAGES+=("${BUILD_PACKAGES[@]}") ;;
    window) PACKAGES+=("${BUILD_PACKAGES[@]}" "${WINDOW_PACKAGES[@]}") ;;
    test | all)
      PACKAGES+=("${BUILD_PACKAGES[@]}" "${WINDOW_PACKAGES[@]}" "${TEST_PACKAGES[@]}")
      npm_too=true
      ;;
    *) echo "usage: $0 [--list] [build|window|test|all]..." >&2; exit 2 ;;
  esac
done
if $list; then
  printf '%s\n' "${PACKAGES[@]}" | awk '!seen[$0]++'
  exit 0
fi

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
$npm_too || exit 0
# npm: part of some nodejs builds, a package of its own in Debian's.
command -v npm >/dev/null || $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends npm
# The browser tests' driver (playwright-core, pinned by the lock file; it downloads no browser).
if [ ! -d "$(dirname "$0")/../tests/browser/node_modules/playwright-core" ]; then
  (cd "$(dirname "$0")/../tests/browser" && npm ci --no-audit --no-fund --loglevel=error)
fi
# Debian starts a default cluster on install; the tests use their own throwaway clusters.
