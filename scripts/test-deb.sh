#!/usr/bin/env bash
# Builds the Debian package in a Release build of its own (no sanitizers, no
# tests), unpacks it with dpkg -x into a scratch root and runs the installed
# programs from there: quorvane-cli --version, --help, a conversion with
# --html, and the manual page.
# Usage: scripts/test-deb.sh [BUILD_DIR]   (default: build-deb)
# Needs dpkg-deb and dpkg-shlibdeps (dpkg-dev); prints the package's path.
set -euo pipefail
cd "$(dirname "$0")/.."
src=$PWD
build=${1:-build-deb}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DQV_SANITIZE=OFF -DQV_BUILD_TESTS=OFF \
      -DQV_BUILD_BENCH=OFF -DCMAKE_INSTALL_PREFIX=/usr >/dev/null
cmake --build "$build" -j 2 --target quorvane quorvane-cli >/dev/null
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls -t "$build"/quorvane_*.deb | head -n 1)

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
fail() { echo "test-deb: $*" >&2; exit 1; }

# The dependencies come from the binaries.
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libqt6widgets6 libqt6network6 libjpeg62-turbo zlib1g; do
  grep -q "$lib" <<<"$depends" || fail "Depends lacks $lib: $depends"
done

for f in usr/bin/quorvane usr/bin/quorvane-cli usr/share/applications/quorvane.desktop \
         usr/share/metainfo/io.github.olvenda.Quorvane.metainfo.xml \
         usr/share/icons/hicolor/scalable/apps/quorvane.svg \
         usr/share/man/man1/quorvane-cli.1 usr/share/man/man1/quorvane.1 \
         usr/share/bash-completion/completions/quorvane-cli usr/share/doc/quorvane/copyright; do
  [ -f "$root/$f" ] || fail "missing $f"
done

cli=$root/usr/bin/quorvane-cli
[ "$("$cli" --version)" = "quorvane-cli $(sed -n 's/^project(Quorvane VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)" ] \
  || fail "unexpected --version: $("$cli" --version)"
"$cli" --help >/dev/null || fail "--help failed"
[ -z "$(MANWIDTH=80 man --warnings -l "$root/usr/share/man/man1/quorvane-cli.1" 2>&1 >/dev/null)" ] \
  || fail "man page warnings"

work=$root/work
mkdir -p "$work"
cp "$src/samples/sample.gif" "$work/"
html=()
[ -f "$root/usr/share/quorvane/ruffle/ruffle.js" ] && html=(--html)
"$cli" -q "${html[@]}" "$work/sample.gif" || fail "conversion failed"
[ "$(head -c 3 "$work/sample.swf")" = "FWS" ] || fail "no movie written"
if [ ${#html[@]} -gt 0 ]; then
  [ -f "$work/sample.html" ] && [ -f "$work/ruffle/ruffle.js" ] || fail "no page or player written"
fi
QT_QPA_PLATFORM=offscreen "$root/usr/bin/quorvane" --version >/dev/null || fail "quorvane --version failed"
echo "$deb"
