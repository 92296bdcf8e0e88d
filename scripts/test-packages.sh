#!/usr/bin/env bash
# The Debian packages as a user gets them: built from the build folder $1 (scripts/package.sh,
# lintian included), each unpacked with dpkg-deb -x into a temporary folder; from there
# "galvora-live serve" serves a demo meet with the packaged templates and answers a page, and
# the window saves a screenshot on Qt's offscreen platform.
#   test-packages.sh BUILD_DIR
set -euo pipefail
build=$(cd "${1:?build folder}" && pwd)
here=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
serve_pid=
cleanup() {
  [ -z "$serve_pid" ] || kill "$serve_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "test-packages: $*" >&2; exit 1; }

SKIP_DEPS=1 BUILD_DIR="$build" DIST="$work/dist" "$here/scripts/package.sh"
server=$(ls "$work"/dist/galvora-live_*.deb)
console=$(ls "$work"/dist/galvora-live-console_*.deb)

# Dependencies come from the libraries linked; the command line needs no Qt.
server_depends=$(dpkg-deb -f "$server" Depends)
grep -q 'libpq5' <<<"$server_depends" || fail "galvora-live does not depend on libpq5: $server_depends"
! grep -qi 'qt' <<<"$server_depends" || fail "galvora-live depends on Qt: $server_depends"
console_depends=$(dpkg-deb -f "$console" Depends)
grep -q 'galvora-live (= ' <<<"$console_depends" || fail "the window does not depend on galvora-live"
grep -q 'libqt6widgets6' <<<"$console_depends" || fail "the window does not depend on Qt: $console_depends"
# The templates and the settings are configuration files.
conffiles=$(dpkg-deb --ctrl-tarfile "$server" | tar -xO ./conffiles)
grep -qx /etc/galvora-live/VendrelTemplates/body.htm <<<"$conffiles" || fail "body.htm is no conffile"
grep -qx /etc/galvora-live/galvora-live.conf <<<"$conffiles" || fail "the settings are no conffile"

root="$work/root"
dpkg-deb -x "$server" "$root"
dpkg-deb -x "$console" "$root"
[ -f "$root/lib/systemd/system/galvora-live.service" ] || fail "no service unit"
[ -f "$root/usr/share/applications/galvora-live-console.desktop" ] || fail "no desktop entry"
# Installed, the link beside the programs leads to /etc/galvora-live/VendrelTemplates; unpacked
# here, to the unpacked copy.
[ "$(readlink "$root/usr/lib/galvora-live/VendrelTemplates")" = /etc/galvora-live/VendrelTemplates ] ||
  fail "the templates link does not lead to /etc/galvora-live/VendrelTemplates"
ln -sfn "$root/etc/galvora-live/VendrelTemplates" "$root/usr/lib/galvora-live/VendrelTemplates"

# serve, from the unpacked folder: the templates are found through the link beside the program.
"$root/usr/bin/galvora-live" demo-db --out "$work/demo.sqlite" --gymnasts 60 >/dev/null
"$root/usr/bin/galvora-live" serve --db "$work/demo.sqlite" --port 0 --bind 127.0.0.1 \
  >"$work/serve.out" 2>"$work/serve.err" &
serve_pid=$!
url=
for _ in $(seq 200); do
  url=$(grep -o 'http://127\.0\.0\.1:[0-9]*/' "$work/serve.out" | head -n 1 || true)
  [ -n "$url" ] && break
  kill -0 "$serve_pid" 2>/dev/null || fail "serve ended: $(cat "$work/serve.err")"
  sleep 0.05
done
[ -n "$url" ] || fail "serve did not start: $(cat "$work/serve.err")"
[ ! -s "$work/serve.err" ] || fail "serve warned: $(cat "$work/serve.err")"
curl -fsS --max-time 10 "${url}?p=0" -o "$work/page.html" || fail "no page from $url"
grep -q '<table' "$work/page.html" || fail "the page has no results table"
kill -TERM "$serve_pid"
wait "$serve_pid" || fail "serve did not stop cleanly"
serve_pid=

# The window, offscreen.
XDG_CONFIG_HOME="$work/config" QT_QPA_PLATFORM=offscreen \
  "$root/usr/bin/galvora-live-console" --db "$work/demo.sqlite" --screenshot "$work/window.png"
file "$work/window.png" | grep -q 'PNG image' || fail "the window saved no screenshot"
echo "test-packages: $(basename "$server") and $(basename "$console") unpacked, served and shown"
