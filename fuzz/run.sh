#!/usr/bin/env bash
# Builds one libFuzzer target with the project (clang, QV_BUILD_FUZZ=ON, in
# build-fuzz/) and runs it for SECONDS seconds on its own corpus, seeded from
# ../shared/testdata and from tests/*/data/crashes. Findings are written to
# build-fuzz/artifacts-NAME/.
#
#   bash fuzz/run.sh gif_image 600
#
# Targets: gif_image bmp_reader jpeg_size swf_tags swf_actions sound_reader.
# Needs clang and libFuzzer: bash fuzz/setup.sh installs them.
set -euo pipefail
if [ $# -ne 2 ]; then
  echo "usage: fuzz/run.sh NAME SECONDS" >&2
  exit 2
fi
name="$1"
seconds="$2"
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$root/build-fuzz"
shared="$root/../shared/testdata"

export CCACHE_BASEDIR=/work CCACHE_NOHASHDIR=1 CCACHE_DIR="${CCACHE_DIR:-/work/.ccache}"
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
if [ ! -f "$out/CMakeCache.txt" ]; then
  CC=clang CXX=clang++ cmake -S "$root" -B "$out" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DQV_BUILD_FUZZ=ON -DQV_BUILD_TESTS=OFF -DQV_BUILD_GUI=OFF -DQV_BUILD_BENCH=OFF \
    "${launcher[@]}" >/dev/null
fi
cmake --build "$out" -j2 --target "${name}_fuzz"

# Seeds for each target, and the options it runs with.
corpus="$out/corpus-$name"
mkdir -p "$corpus" "$out/artifacts-$name"
seed() {
  for f in "$@"; do
    [ -f "$f" ] && cp -n "$f" "$corpus/" 2>/dev/null || true
  done
}
shopt -s nullglob globstar
options=(-max_len=65536 -rss_limit_mb=2048 -timeout=10)
case "$name" in
  gif_image)
    seed "$shared"/gif/**/*.gif "$root"/tests/gif/data/crashes/*
    options+=(-dict="$root/fuzz/gif.dict") ;;
  bmp_reader)
    seed "$shared"/bmp/**/*.bmp "$root"/tests/media/data/crashes/* ;;
  jpeg_size)
    # Small baseline and progressive files made by ffmpeg, when it is there.
    if command -v ffmpeg >/dev/null && [ ! -f "$corpus/seed-baseline.jpg" ]; then
      ffmpeg -loglevel error -f lavfi -i testsrc=size=40x24 -frames:v 1 "$corpus/seed-baseline.jpg" || true
      ffmpeg -loglevel error -f lavfi -i testsrc=size=24x40 -frames:v 1 -pix_fmt yuvj444p \
        "$corpus/seed-444.jpg" || true
    fi
    seed "$root"/tests/media/data/crashes/* ;;
  swf_tags)
    # Movies of our own converter (QV_CLI, else build-test/app/quorvane-cli):
    # plain, compressed, with actions and with sound.
    cli="${QV_CLI:-$root/build-test/app/quorvane-cli}"
    if [ -x "$cli" ] && [ ! -f "$corpus/seed-plain.swf" ]; then
      tmp="$(mktemp -d)"
      gifs=("$shared"/gif/pygif-test-suite/*.gif)
      if [ ${#gifs[@]} -gt 0 ]; then
        cp "${gifs[0]}" "$tmp/plain.gif"; cp "${gifs[0]}" "$tmp/loop.gif"; cp "${gifs[0]}" "$tmp/sound.gif"
        "$cli" -q -o "$tmp" "$tmp/plain.gif" || true
        "$cli" -q -o "$tmp" --loop --compress "$tmp/loop.gif" || true
        wavs=("$shared"/wav/**/*.wav)
        [ ${#wavs[@]} -gt 0 ] && "$cli" -q -o "$tmp" --sound "${wavs[0]}" "$tmp/sound.gif" || true
        for f in "$tmp"/*.swf; do cp "$f" "$corpus/seed-$(basename "$f")"; done
      fi
      rm -rf "$tmp"
    fi
    seed "$root"/tests/swf/data/crashes/*
    options+=(-dict="$root/fuzz/swf.dict") ;;
  swf_actions)
    seed "$root"/tests/swf/actions/data/*.bin "$root"/tests/swf/data/crashes/* ;;
  sound_reader)
    seed "$shared"/wav/**/*.wav "$shared"/mp3/**/*.mp3 "$root"/tests/media/data/crashes/*
    options+=(-max_len=20000) ;;
  *)
    echo "fuzz/run.sh: no target $name" >&2
    exit 2 ;;
esac

cd "$out"
exec "./fuzz/${name}_fuzz" "${options[@]}" -max_total_time="$seconds" -print_final_stats=1 \
  -artifact_prefix="$out/artifacts-$name/" "$corpus"
