#!/bin/sh
# Builds the sound reader fuzz target with clang's libFuzzer, AddressSanitizer
# and UBSan.
#   fuzz/sound_reader_build.sh   -> build-fuzz/sound_reader_fuzz
#   build-fuzz/sound_reader_fuzz -max_len=16384 -max_total_time=600 build-fuzz/corpus-sound
# Seeds: the shared WAVE and MP3 files (not committed), e.g.
#   cp ../shared/testdata/wav/*/*.wav ../shared/testdata/mp3/*/*.mp3 build-fuzz/corpus-sound/
set -eu
cd "$(dirname "$0")/.."
mkdir -p build-fuzz build-fuzz/corpus-sound
clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -fno-omit-frame-pointer -I. fuzz/sound_reader_fuzz.cpp media/SoundReader.cpp media/MPEGaudio.cpp \
    media/ID3v1.cpp media/ID3v2.cpp media/MediaFile.cpp platform/Stream.cpp \
    -o build-fuzz/sound_reader_fuzz
