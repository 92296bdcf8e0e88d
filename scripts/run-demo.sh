#!/usr/bin/env bash
# Installs and builds only what the demo needs (the command line, no window and no tests, in a
# build folder of its own), then serves the demo meet (SQLite) at http://127.0.0.1:8080/.
# The server prints the demo-score command that enters the demo's session in progress live,
# from another terminal.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh build
BUILD_DIR=${DEMO_BUILD_DIR:-build-demo}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DGALVORA_BUILD_CONSOLE=OFF -DGALVORA_BUILD_TESTS=OFF >/dev/null
cmake --build "$BUILD_DIR" -j "$(nproc)" --target galvora-live
exec "$BUILD_DIR/bin/galvora-live" serve "$@"
