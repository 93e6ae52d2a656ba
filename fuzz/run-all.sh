#!/usr/bin/env bash
# Runs every fuzz target for SECONDS seconds each (default 60), one after
# the other; not part of the normal test run. Ends with status 1 when some
# target found something (its artifacts are in build-fuzz/artifacts-NAME/).
set -uo pipefail
seconds="${1:-60}"
here="$(cd "$(dirname "$0")" && pwd)"
failed=()
for name in gif_image bmp_reader jpeg_size swf_tags swf_actions sound_reader; do
  echo "== $name ($seconds s)"
  bash "$here/run.sh" "$name" "$seconds" || failed+=("$name")
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "findings in: ${failed[*]}" >&2
  exit 1
fi
echo "no findings"
