#!/usr/bin/env bash
# A soak of the batch converter (not part of the test run): COUNT conversions
# (default 1000) of the shared GIFs that convert, with -j 2, in one
# quorvane-cli run. Samples the program's resident memory and open file
# descriptors every second, then checks that no temporary file is left and
# that every movie reads back: its tag structure walked by a separate
# reader, and every movie with a bitmap opened by ffprobe.
#
#   bash scripts/soak.sh [COUNT]      # QV_CLI=path/to/quorvane-cli to choose the program
set -euo pipefail
count="${1:-1000}"
root="$(cd "$(dirname "$0")/.." && pwd)"
cli="${QV_CLI:-$root/build-test/app/quorvane-cli}"
shared="$root/../shared/testdata/gif"
[ -x "$cli" ] || { echo "soak: no program at $cli (set QV_CLI)" >&2; exit 2; }
[ -d "$shared" ] || { echo "soak: no shared GIFs in $shared" >&2; exit 2; }
command -v ffprobe >/dev/null || { echo "soak: ffprobe is missing" >&2; exit 2; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/probe" "$work/in" "$work/out" "$work/tmp"
export TMPDIR="$work/tmp"

# The shared GIFs that convert at all (the damaged ones of the sets fail).
mapfile -t all < <(find "$shared" -name '*.gif' -size -400k | sort)
i=0
for f in "${all[@]}"; do
  ln -s "$f" "$work/probe/$i.gif"
  i=$((i + 1))
done
"$cli" -q -j 2 -o "$work/probe" "$work/probe"/*.gif 2>/dev/null || true
good=()
for ((k = 0; k < ${#all[@]}; k++)); do
  [ -f "$work/probe/$k.swf" ] && good+=("${all[$k]}")
done
echo "soak: ${#good[@]} of ${#all[@]} shared GIFs convert; $count conversions follow"

# COUNT distinct names (each output is its own movie), cycling through them.
for ((k = 0; k < count; k++)); do
  ln -s "${good[$((k % ${#good[@]}))]}" "$work/in/$(printf '%05d' "$k").gif"
done

start=$(date +%s)
"$cli" -q -j 2 -o "$work/out" "$work/in"/*.gif >"$work/stdout" 2>"$work/stderr" &
pid=$!
: >"$work/samples"
while kill -0 "$pid" 2>/dev/null; do
  rss=$(awk '/^VmRSS/ {print $2}' "/proc/$pid/status" 2>/dev/null || true)
  fds=$(ls "/proc/$pid/fd" 2>/dev/null | wc -l || true)
  [ -n "$rss" ] && echo "$(($(date +%s) - start)) $rss $fds" >>"$work/samples"
  sleep 1
done
status=0
wait "$pid" || status=$?
elapsed=$(($(date +%s) - start))

movies=$(find "$work/out" -name '*.swf' | wc -l)
left=$(find "$work/tmp" -mindepth 1 | wc -l)
# Movies are written under a temporary name beside the output: none may stay.
stray=$(find "$work/out" -mindepth 1 ! -name '*.swf' | wc -l)
# Every movie: its structure walked here (header, stated length, tags up to
# an End tag that closes the file); a movie with a bitmap tag must also open
# in ffprobe with a video stream. A GIF without frames makes a movie without
# a bitmap, which ffprobe does not open.
bad=0
for m in "$work/out"/*.swf; do
  kind=$(python3 - "$m" <<'PY'
import struct, sys, zlib
data = open(sys.argv[1], "rb").read()
try:
    sig, length = data[:3], struct.unpack("<I", data[4:8])[0]
    body = data[8:] if sig == b"FWS" else zlib.decompress(data[8:]) if sig == b"CWS" else None
    assert body is not None and length == len(body) + 8
    bits = body[0] >> 3
    pos = (5 + 4 * bits + 7) // 8 + 4
    bitmaps = 0
    while True:
        code_len = struct.unpack("<H", body[pos:pos + 2])[0]
        code, size, pos = code_len >> 6, code_len & 63, pos + 2
        if size == 63:
            size, pos = struct.unpack("<I", body[pos:pos + 4])[0], pos + 4
        pos += size
        assert pos <= len(body)
        bitmaps += code in (6, 20, 21, 35, 36)
        if code == 0:
            break
    assert pos == len(body)
    print("bitmap" if bitmaps else "plain")
except Exception:
    print("broken")
PY
)
  if [ "$kind" = broken ] || { [ "$kind" = bitmap ] &&
       ! ffprobe -v error -show_entries stream=codec_name -of csv=p=0 "$m" 2>/dev/null | grep -q .; }; then
    bad=$((bad + 1))
    echo "soak: $m does not read back ($kind)" >&2
  fi
done

echo "soak: exit status $status after $elapsed s; $movies movies; $(wc -l <"$work/stderr") failures reported"
echo "soak: $left files left in the temporary folder, $stray other files in the output folder; $bad movies do not read back"
# Memory: the samples after the first tenth of the run (warm-up) in quarters.
awk '
  { t[NR] = $1; r[NR] = $2; f[NR] = $3 }
  END {
    if (NR == 0) { print "soak: no samples"; exit }
    from = int(NR / 10) + 1
    n = NR - from + 1
    printf "soak: %d samples; RSS (MB) over the whole run min %.1f max %.1f\n", NR, min(r, 1, NR) / 1024, max(r, 1, NR) / 1024
    for (q = 0; q < 4; q++) {
      a = from + int(q * n / 4); b = from + int((q + 1) * n / 4) - 1
      if (b < a) b = a
      s = 0; for (k = a; k <= b; k++) s += r[k]
      printf "soak: quarter %d after warm-up (%d-%d s): mean RSS %.1f MB, max %.1f MB, fds max %d\n", q + 1, t[a], t[b], s / (b - a + 1) / 1024, max(r, a, b) / 1024, max(f, a, b)
    }
  }
  function min(v, a, b,   k, m) { m = v[a]; for (k = a; k <= b; k++) if (v[k] < m) m = v[k]; return m }
  function max(v, a, b,   k, m) { m = v[a]; for (k = a; k <= b; k++) if (v[k] > m) m = v[k]; return m }
' "$work/samples"
[ "$status" -eq 0 ] && [ "$left" -eq 0 ] && [ "$stray" -eq 0 ] && [ "$bad" -eq 0 ] && [ "$movies" -eq "$count" ]
