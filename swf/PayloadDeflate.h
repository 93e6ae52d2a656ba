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

// The payload compressor's levels (libdeflate's scale, 0 stores, 1 fastest
// .. 12 smallest), chosen by the payload benchmark (bench/convert_bench.cpp,
// --levels): 6 gives zlib 6's size in half its time; on pictures that are
// mostly literals (noise, dithering) 4 is no larger than 6 and four times
// faster; pictures that do not compress at all are stored. The kind is told
// by kPayloadSampleBytes from the picture's middle compressed at level 1:
// to more than 1/kPayloadLiteralRatio of their size, mostly literals; to
// more than kPayloadStoredShare/32 of it, incompressible.
constexpr int kPayloadDeflateLevel = 6;
constexpr int kPayloadLiteralLevel = 4;
constexpr int kPayloadStoredLevel = 0;
constexpr size_t kPayloadSampleBytes = size_t(16) << 10;
constexpr size_t kPayloadLiteralRatio = 4;
constexpr size_t kPayloadStoredShare = 31;

// The level DeflatePayload uses for data: the same data always gets the
// same level.
int PayloadLevel(const uint8_t* data, size_t size);

// zlib's level for payloads compressed in strips (zlib's scale, 1 .. 9).
constexpr int kPayloadStreamLevel = 6;

// Largest laid-out payload compressed in one piece, and the size of the
// strips a larger one is laid out in.
constexpr size_t kPayloadStripBytes = size_t(4) << 20;

// For DeflatePayload: the level PayloadLevel picks.
constexpr int kPayloadLevelChosen = -1;

// data as one zlib stream (header, deflate data, Adler-32), at level.
// Raises EStreamError when the compressor cannot be made.
std::vector<uint8_t> DeflatePayload(const uint8_t* data, size_t size, int level = kPayloadLevelChosen);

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
