#!/usr/bin/env bash
# Builds the Debian packages galvora-live and galvora-live-console into dist/ (from the build
# folder BUILD_DIR, default build, which it configures when new), then checks them with
# lintian: errors fail the script.
#   scripts/package.sh             install what building needs, build, package, check
#   SKIP_DEPS=1 scripts/package.sh  without installing packages first
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build}
DIST=${DIST:-dist}
[ -n "${SKIP_DEPS:-}" ] || scripts/install-deps.sh window
if [ ! -f "$BUILD_DIR/CMakeCache.txt" ]; then
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$BUILD_DIR" -j "$(nproc)" --target galvora-live galvora-live-console
mkdir -p "$DIST"
rm -f "$DIST"/galvora-live*.deb
(cd "$BUILD_DIR" && cpack -G DEB -B "$PWD/cpack" >/dev/null)
mv "$BUILD_DIR"/cpack/galvora-live*.deb "$DIST"/
rm -rf "$BUILD_DIR/cpack/_CPack_Packages"
ls -1 "$DIST"/galvora-live*.deb
if command -v lintian >/dev/null; then
  lintian --fail-on error "$DIST"/galvora-live*.deb
else
  echo "lintian is not installed (scripts/install-deps.sh test installs it): packages not checked" >&2
fi
