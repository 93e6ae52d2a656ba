#!/usr/bin/env bash
# Builds the Debian package in a Release build of its own (no sanitizers, no
# tests) with Debian's hardening flags, checks it with lintian (errors and
# warnings fail), unpacks it with dpkg -x into a scratch root and runs the
# installed programs from there: quorvane-cli --version, --help, a conversion
# with --html, and the manual page.
# Usage: scripts/test-deb.sh [BUILD_DIR]   (default: build-deb)
# Needs dpkg-deb, dpkg-buildflags and dpkg-shlibdeps (dpkg-dev) and lintian;
# prints the package's path.
set -euo pipefail
cd "$(dirname "$0")/.."
src=$PWD
build=${1:-build-deb}
# The flags a Debian package is built with (stack protector, fortify,
# format checks, PIE, relro and bind-now).
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
cflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DQV_SANITIZE=OFF -DQV_BUILD_TESTS=OFF \
      -DQV_BUILD_BENCH=OFF -DCMAKE_INSTALL_PREFIX=/usr \
      -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_C_FLAGS="$cflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" \
      >/dev/null
cmake --build "$build" -j 2 --target quorvane quorvane-cli >/dev/null
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls -t "$build"/quorvane_*.deb | head -n 1)

# Errors and warnings fail; the information tags left are printed.
lintian_ok=1
report=$(lintian --display-info --fail-on error,warning "$deb" 2>&1) || lintian_ok=0
grep -v '^running with root' <<<"$report" >&2 || true
[ "$lintian_ok" = 1 ] || { echo "test-deb: lintian found errors or warnings" >&2; exit 1; }

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
dpkg-deb -x "$deb" "$root"
fail() { echo "test-deb: $*" >&2; exit 1; }

# The dependencies come from the binaries.
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libqt6widgets6 libqt6network6 libjpeg62-turbo zlib1g; do
  grep -q "$lib" <<<"$depends" || fail "Depends lacks $lib: $depends"
done

grep -q fonts-wqy-microhei <<<"$(dpkg-deb -f "$deb" Recommends)" || fail "Recommends lacks a CJK font"

for f in usr/bin/quorvane usr/bin/quorvane-cli usr/share/applications/quorvane.desktop \
         usr/share/metainfo/io.github.olvenda.Quorvane.metainfo.xml \
         usr/share/icons/hicolor/scalable/apps/quorvane.svg \
         usr/share/man/man1/quorvane-cli.1.gz usr/share/man/man1/quorvane.1.gz \
         usr/share/bash-completion/completions/quorvane-cli usr/share/doc/quorvane/copyright \
         usr/share/doc/quorvane/changelog.gz; do
  [ -f "$root/$f" ] || fail "missing $f"
done

cli=$root/usr/bin/quorvane-cli
[ "$("$cli" --version)" = "quorvane-cli $(sed -n 's/^project(Quorvane VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)" ] \
  || fail "unexpected --version: $("$cli" --version)"
"$cli" --help >/dev/null || fail "--help failed"
for page in quorvane-cli quorvane; do
  [ -z "$(MANWIDTH=80 man --warnings -l "$root/usr/share/man/man1/$page.1.gz" 2>&1 >/dev/null)" ] \
    || fail "warnings in the manual page $page.1"
done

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
