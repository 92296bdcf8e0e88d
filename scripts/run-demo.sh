#!/usr/bin/env bash
# Installs, builds, and serves the demo meet (SQLite) at http://127.0.0.1:8080/. The server prints
# the demo-score command that enters the demo's session in progress live, from another terminal.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
exec build/bin/galvora-live serve "$@"
