#!/usr/bin/env bash
# A soak of the batch converter (not part of the test run): COUNT conversions
# (default 1000) of the shared GIFs that convert, with -j 2, in one
# quorvane-cli run. Samples the program's resident memory and open file
# descriptors every second, then checks that no temporary file is left and
# that every movie opens in ffprobe (an independent SWF reader).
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
bad=0
for m in "$work/out"/*.swf; do
  if ! ffprobe -v error -show_entries stream=codec_name -of csv=p=0 "$m" 2>/dev/null | grep -q .; then
    bad=$((bad + 1))
    echo "soak: ffprobe cannot read $m" >&2
  fi
done

echo "soak: exit status $status after $elapsed s; $movies movies; $(wc -l <"$work/stderr") failures reported"
echo "soak: $left files left in the temporary folder; $bad movies ffprobe cannot read"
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
[ "$status" -eq 0 ] && [ "$left" -eq 0 ] && [ "$bad" -eq 0 ] && [ "$movies" -eq "$count" ]
