#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz/ (next to this
# folder's parent) and prints how to run them.
#
#   bash fuzz/build.sh
#   ./build-fuzz/gif_image_fuzz -max_len=65536 -rss_limit_mb=4096 \
#       -max_total_time=60 build-fuzz/corpus-gif /work/shared/testdata/gif/pygif-test-suite
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$root/build-fuzz"
mkdir -p "$out/corpus-gif"
flags=(-std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
       -fno-omit-frame-pointer -I "$root")
clang++ "${flags[@]}" "$root/fuzz/gif_image_fuzz.cpp" "$root"/gif/*.cpp "$root"/platform/*.cpp \
    -o "$out/gif_image_fuzz"
echo "built $out/gif_image_fuzz"
mkdir -p "$out/corpus-actions"
clang++ "${flags[@]}" "$root/fuzz/swf_actions_fuzz.cpp" "$root"/swf/*.cpp "$root"/swf/actions/*.cpp \
    "$root"/platform/*.cpp -lz -o "$out/swf_actions_fuzz"
echo "built $out/swf_actions_fuzz"
