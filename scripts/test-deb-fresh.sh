#!/usr/bin/env bash
# Installs the Debian package on a fresh Debian 12 system and runs it there:
# debootstrap --variant=minbase bookworm into a scratch folder, then in a
# chroot `apt-get install ./quorvane_*.deb`, quorvane-cli --help,
# man quorvane-cli, a conversion (with --html), and the window under
# xvfb-run for a few seconds (its window listed, a screenshot taken, ended
# with SIGTERM and expected to exit with 143).
# Not part of the normal test run: needs root, network access to the Debian
# mirror and several minutes.
# Usage: sudo scripts/test-deb-fresh.sh [PACKAGE.deb]
#   (default: the newest build-deb/quorvane_*.deb; scripts/test-deb.sh makes it)
# Environment: QV_MIRROR (default http://deb.debian.org/debian),
#   QV_KEEP_ROOT=1 keeps the scratch system (mounts are always undone).
set -euo pipefail
cd "$(dirname "$0")/.."
src=$PWD
mirror=${QV_MIRROR:-http://deb.debian.org/debian}

[ "$(id -u)" -eq 0 ] || { echo "test-deb-fresh: run as root (debootstrap, chroot)" >&2; exit 2; }
deb=${1:-$(ls -t build-deb/quorvane_*.deb 2>/dev/null | head -n 1 || true)}
[ -n "$deb" ] && [ -f "$deb" ] || { echo "test-deb-fresh: no package (run scripts/test-deb.sh)" >&2; exit 2; }
deb=$(realpath "$deb")

if ! command -v debootstrap >/dev/null; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends debootstrap >/dev/null
fi

root=$(mktemp -d /var/tmp/quorvane-fresh.XXXXXX)
mounts=()
cleanup() {
  local status=$?
  # Undo the mounts in reverse order; never remove files under a mount.
  for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do
    umount "${mounts[i]}" 2>/dev/null || umount -l "${mounts[i]}" || true
  done
  # Anything else mounted there (debootstrap's own /proc when it failed).
  { findmnt -rn -o TARGET | grep "^$root/" || true; } | sort -r | while read -r target; do
    umount "$target" 2>/dev/null || umount -l "$target" || true
  done
  if findmnt -rn -o TARGET | grep -q "^$root/"; then
    echo "test-deb-fresh: mounts left under $root; not removing it" >&2
  elif [ "${QV_KEEP_ROOT:-}" = 1 ]; then
    echo "test-deb-fresh: kept $root" >&2
  else
    rm -rf "$root"
  fi
  exit $status
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

step() { echo "== $*"; }
fail() { echo "test-deb-fresh: $*" >&2; exit 1; }
in_root() { chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
                   DEBIAN_FRONTEND=noninteractive "$@"; }
mount_in() {  # TYPE SOURCE TARGET [OPTIONS]
  mkdir -p "$root/$3"
  mount -t "$1" ${4:+-o "$4"} "$2" "$root/$3"
  mounts+=("$root/$3")
}

step "debootstrap --variant=minbase bookworm $root $mirror"
debootstrap --variant=minbase bookworm "$root" "$mirror" >"$root.debootstrap.log" 2>&1 \
  || { tail -n 20 "$root.debootstrap.log" >&2; rm -f "$root.debootstrap.log"; fail "debootstrap failed"; }
rm -f "$root.debootstrap.log"

# Only file systems of their own: nothing of the host's /dev is bound in.
mount_in proc proc proc
mount_in devpts devpts dev/pts newinstance,ptmxmode=0666
mount_in tmpfs tmpfs dev/shm mode=1777
mount_in tmpfs tmpfs tmp mode=1777
cp /etc/resolv.conf "$root/etc/resolv.conf"
cat >"$root/etc/apt/sources.list" <<EOF
deb $mirror bookworm main
deb $mirror bookworm-updates main
deb http://deb.debian.org/debian-security bookworm-security main
EOF

step "apt-get update"
in_root apt-get update -qq
cp "$deb" "$root/tmp/"
step "apt-get install -y ./$(basename "$deb")"
in_root sh -c "cd /tmp && apt-get install -y -q ./$(basename "$deb")" >"$root/tmp/install.log" 2>&1 \
  || { tail -n 30 "$root/tmp/install.log" >&2; fail "the package did not install"; }
grep -E '^(The following NEW packages|[0-9]+ upgraded)' -A0 "$root/tmp/install.log" || true

# apt installs recommended packages by default: a font for the window's texts.
in_root dpkg-query -W -f '${Package} ${Version}\n' fonts-wqy-microhei \
  || fail "the recommended CJK font was not installed"

step "quorvane-cli --version; --help"
in_root quorvane-cli --version
in_root quorvane-cli --help >/dev/null || fail "quorvane-cli --help failed"

# A fresh minbase system has no man-db; a desktop Debian system does.
step "apt-get install man-db; man quorvane-cli"
in_root apt-get install -y -qq man-db >/dev/null
in_root sh -c 'MANWIDTH=80 man quorvane-cli' >"$root/tmp/man.txt" 2>"$root/tmp/man.err" \
  || { cat "$root/tmp/man.err" >&2; fail "man quorvane-cli failed"; }
[ ! -s "$root/tmp/man.err" ] || { cat "$root/tmp/man.err" >&2; fail "man printed errors"; }
head -n 3 "$root/tmp/man.txt"
grep -q 'EXIT STATUS' "$root/tmp/man.txt" || fail "manual page without EXIT STATUS"

step "quorvane-cli --html /tmp/work/sample.gif"
mkdir -p "$root/tmp/work"
cp "$src/samples/sample.gif" "$root/tmp/work/"
in_root quorvane-cli --html /tmp/work/sample.gif
[ "$(head -c 3 "$root/tmp/work/sample.swf")" = FWS ] || fail "no movie written"
[ -f "$root/tmp/work/sample.html" ] && [ -f "$root/tmp/work/ruffle/ruffle.js" ] \
  || fail "no page or player written"
ls -l "$root/tmp/work" | sed 's/^/   /'

step "apt-get install xvfb xauth x11-utils x11-apps; quorvane under xvfb-run"
in_root apt-get install -y -qq --no-install-recommends xvfb xauth x11-utils x11-apps >/dev/null
cat >"$root/tmp/window.sh" <<'EOF'
# Starts the window, lists the top-level windows, takes a screenshot, ends it
# with SIGTERM and prints its exit status.
quorvane &
pid=$!
for i in $(seq 1 40); do
  xwininfo -root -tree 2>/dev/null | grep -q '"Quorvane' && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.5
done
xwininfo -root -tree | grep -E '"[^"]*Quorvane' || echo "no Quorvane window listed"
xwd -root -silent >/tmp/window.xwd || true
kill -TERM "$pid"
wait "$pid"
echo "quorvane exit status $?"
EOF
in_root xvfb-run -a -s '-screen 0 1024x768x24' sh /tmp/window.sh >"$root/tmp/window.log" 2>&1 || true
cat "$root/tmp/window.log"
grep -q '^quorvane exit status 143$' "$root/tmp/window.log" || fail "the window did not end cleanly on SIGTERM"
grep -q '"[^"]*Quorvane' "$root/tmp/window.log" || fail "no Quorvane window was shown"
if [ -s "$root/tmp/window.xwd" ] && command -v ffmpeg >/dev/null; then
  shot=${QV_SHOT:-/tmp/quorvane-fresh-window.png}
  ffmpeg -loglevel error -y -i "$root/tmp/window.xwd" "$shot" && echo "screenshot: $shot"
fi
step "all steps passed on a fresh Debian 12"
