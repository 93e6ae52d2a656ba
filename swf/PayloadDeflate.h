// zlib compression for the payloads of bitmap tags. Every call gives the
// same bytes for the same input and level, whichever thread runs it, so
// movies do not depend on how their pictures were scheduled.
//
// Two ways in: a payload in one buffer goes through libdeflate (fast, but it
// needs the whole input at once); a payload too large to lay out whole is
// handed over in strips to TPayloadDeflateStream, zlib's streaming deflate,
// so that only one strip of it exists at a time. Both give one zlib stream.
// Streamed data of the movie itself (the "CWS" body) goes through
// TZCompressionStream instead.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace qv {

// The payload compressor's level (libdeflate's scale, 1 fastest .. 12
// smallest); chosen by the payload benchmark (bench/convert_bench.cpp).
constexpr int kPayloadDeflateLevel = 6;

// zlib's level for payloads compressed in strips (zlib's scale, 1 .. 9).
constexpr int kPayloadStreamLevel = 6;

// Largest laid-out payload compressed in one piece, and the size of the
// strips a larger one is laid out in.
constexpr size_t kPayloadStripBytes = size_t(4) << 20;

// data as one zlib stream (header, deflate data, Adler-32). Raises
// EStreamError when the compressor cannot be made.
std::vector<uint8_t> DeflatePayload(const uint8_t* data, size_t size, int level = kPayloadDeflateLevel);

// One zlib stream made of the strips appended in order; Finish ends it and
// hands over the bytes. Raises EStreamError when zlib fails.
class TPayloadDeflateStream {
public:
    explicit TPayloadDeflateStream(int level = kPayloadStreamLevel);
    ~TPayloadDeflateStream();
    TPayloadDeflateStream(const TPayloadDeflateStream&) = delete;
    TPayloadDeflateStream& operator=(const TPayloadDeflateStream&) = delete;

    void Append(const uint8_t* data, size_t size);
    // The whole stream; nothing may be appended after it.
    std::vector<uint8_t> Finish();

private:
    void Run(const uint8_t* data, size_t size, int flush);

    struct TState;
    std::unique_ptr<TState> FState;
    std::vector<uint8_t> FOut;
    bool FFinished = false;
};

}  // namespace qv
