#!/bin/sh
# Builds the fuzz targets with clang's libFuzzer, AddressSanitizer and UBSan.
#   fuzz/bmp_reader_build.sh   -> build-fuzz/bmp_reader_fuzz
#   build-fuzz/bmp_reader_fuzz -max_total_time=60 build-fuzz/corpus-bmp
# Seeds: any BMP files, e.g. ../shared/testdata/bmp/**/*.bmp (not committed).
set -eu
cd "$(dirname "$0")/.."
mkdir -p build-fuzz build-fuzz/corpus-bmp
clang++ -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -I. fuzz/bmp_reader_fuzz.cpp media/ImageReader.cpp media/BMPHeaders.cpp platform/BMPRecords.cpp platform/Stream.cpp \
    -o build-fuzz/bmp_reader_fuzz
