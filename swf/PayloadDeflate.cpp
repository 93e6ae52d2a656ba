/*
 * Compresses bitmap payloads into zlib streams in one of two ways. DeflatePayload takes a whole
 * buffer at once through libdeflate, and PayloadLevel picks its level by compressing a sample of
 * the data. TPayloadDeflateStream feeds strips through zlib's streaming deflate: Append may be
 * called any number of times, then Finish must be called once, and no Append may follow it. The
 * stream writes into its own FOut vector, using the z_stream's running total_out as the write
 * offset, and grows that vector in fixed steps.
 */
#include "swf/PayloadDeflate.h"

#include <algorithm>
#include <limits>
#include <memory>

#include <libdeflate.h>
#include <zlib.h>

#include "platform/Exceptions.h"

namespace qv {

namespace {

// The deleter lets unique_ptr free the compressor on every way out, a thrown EStreamError
// included.
struct TCompressorFree {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

// Output room added at a time while streaming.
constexpr size_t kStreamOutStep = size_t(256) << 10;

using TCompressor = std::unique_ptr<libdeflate_compressor, TCompressorFree>;

// One compressor per call: it is not shared between threads, and making one
// costs little next to a picture.
TCompressor MakeCompressor(int level) {
    TCompressor c(libdeflate_alloc_compressor(level));
    if (!c) throw EStreamError("Cannot start zlib compression");
    return c;
}

}  // namespace

// With a 16 KiB sample the limits are 16384 / 32 * 31 = 15872 bytes for storing and 16384 / 4 =
// 4096 for the literal level. A sample that compresses to 16000 bytes is stored, one of 5000 gets
// level 4, and one of 3000 gets level 6. Input shorter than the sample gets level 6 without a
// trial. A result of 0 means the output did not fit, which counts as incompressible.
int PayloadLevel(const uint8_t* data, size_t size) {
    if (size < kPayloadSampleBytes) return kPayloadDeflateLevel;
    const uint8_t* sample = data + (size - kPayloadSampleBytes) / 2;
    const TCompressor c = MakeCompressor(1);
    std::vector<uint8_t> out(libdeflate_deflate_compress_bound(c.get(), kPayloadSampleBytes));
    const size_t n = libdeflate_deflate_compress(c.get(), sample, kPayloadSampleBytes, out.data(), out.size());
    if (n == 0 || n > kPayloadSampleBytes / 32 * kPayloadStoredShare) return kPayloadStoredLevel;
    if (n > kPayloadSampleBytes / kPayloadLiteralRatio) return kPayloadLiteralLevel;
    return kPayloadDeflateLevel;
}

std::vector<uint8_t> DeflatePayload(const uint8_t* data, size_t size, int level) {
    // kPayloadLevelChosen is the only value replaced here, so any other level goes to libdeflate
    // as given.
    if (level == kPayloadLevelChosen) level = PayloadLevel(data, size);
    const TCompressor c = MakeCompressor(level);
    std::vector<uint8_t> out(libdeflate_zlib_compress_bound(c.get(), size));
    const size_t n = libdeflate_zlib_compress(c.get(), size ? data : nullptr, size, out.data(), out.size());
    // The bound always leaves room; 0 would mean it did not.
    if (n == 0) throw EStreamError("zlib compression failed");
    out.resize(n);
    // Releases the unused part of the worst-case room reserved from the bound.
    out.shrink_to_fit();
    return out;
}

struct TPayloadDeflateStream::TState {
    z_stream Z{};
};

TPayloadDeflateStream::TPayloadDeflateStream(int level) : FState(std::make_unique<TState>()) {
    // Window 15 bits, memory level 8: zlib's defaults, as compress2 uses.
    if (deflateInit2(&FState->Z, level, Z_DEFLATED, 15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        FState.reset();
        throw EStreamError("Cannot start zlib compression");
    }
}

TPayloadDeflateStream::~TPayloadDeflateStream() {
    if (FState) deflateEnd(&FState->Z);
}

void TPayloadDeflateStream::Run(const uint8_t* data, size_t size, int flush) {
    if (FFinished) throw EStreamError("zlib stream already finished");
    z_stream& z = FState->Z;
    // avail_in is 32 bits: a huge strip goes in several pieces.
    constexpr size_t kMaxIn = std::numeric_limits<uInt>::max();
    do {
        const size_t piece = std::min(size, kMaxIn);
        z.next_in = const_cast<Bytef*>(data);
        z.avail_in = uInt(piece);
        // Only the last piece carries the caller's flush, so Z_FINISH is never issued while input
        // is still to come.
        const int pieceFlush = piece == size ? flush : Z_NO_FLUSH;
        int rc = Z_OK;
        do {
            // total_out counts every byte the stream has written, so it is also the offset of the
            // free space in FOut. With 256 KiB steps, FOut grows whenever fewer than 128 KiB are
            // free.
            if (FOut.size() - z.total_out < kStreamOutStep / 2) FOut.resize(FOut.size() + kStreamOutStep);
            const size_t room = FOut.size() - size_t(z.total_out);
            z.next_out = FOut.data() + z.total_out;
            z.avail_out = uInt(std::min(room, kMaxIn));
            rc = deflate(&z, pieceFlush);
            if (rc == Z_STREAM_ERROR) throw EStreamError("zlib compression failed");
        } while (z.avail_in > 0 || z.avail_out == 0 || (pieceFlush == Z_FINISH && rc != Z_STREAM_END));
        data += piece;
        size -= piece;
    } while (size > 0);
}

void TPayloadDeflateStream::Append(const uint8_t* data, size_t size) {
    if (size > 0) Run(data, size, Z_NO_FLUSH);
}

std::vector<uint8_t> TPayloadDeflateStream::Finish() {
    // With no input the outer loop runs once, on a piece of 0 bytes, which carries Z_FINISH.
    Run(nullptr, 0, Z_FINISH);
    FFinished = true;
    // Cuts FOut back from its stepped size to the bytes actually written.
    FOut.resize(size_t(FState->Z.total_out));
    FOut.shrink_to_fit();
    return std::move(FOut);
}

}  // namespace qv
