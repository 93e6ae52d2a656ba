// Whole-buffer zlib compression for the payloads of bitmap tags. Every
// call gives the same bytes for the same input and level, whichever thread
// runs it, so movies do not depend on how their pictures were scheduled.
// Streamed data (the "CWS" body) goes through TZCompressionStream instead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qv {

// The payload compressor's level (libdeflate's scale, 1 fastest .. 12
// smallest); chosen by the payload benchmark (bench/payload_bench.cpp).
constexpr int kPayloadDeflateLevel = 6;

// data as one zlib stream (header, deflate data, Adler-32). Raises
// EStreamError when the compressor cannot be made.
std::vector<uint8_t> DeflatePayload(const uint8_t* data, size_t size, int level = kPayloadDeflateLevel);

}  // namespace qv
