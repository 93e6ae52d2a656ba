/*
 * Feeds written bytes through zlib's deflate into one output buffer of kBlockSize bytes and hands
 * each full buffer to the destination stream. Write compresses without flushing. SetLevel drains
 * pending input to a block boundary before changing the level. Finish drains to the stream end and
 * writes the last, partly filled buffer. After Finish, Write and SetLevel raise, and a second
 * Finish does nothing.
 */
#include "swf/ZLibStreams.h"

#include <algorithm>
#include <limits>
#include <vector>

#include <zlib.h>

#include "platform/Exceptions.h"

namespace qv {

struct TZCompressionStream::TState {
    z_stream Z{};
    std::vector<uint8_t> Out;
};

TZCompressionStream::TZCompressionStream(TStream& dest, int level)
    : FState(std::make_unique<TState>()), FDest(dest), FLevel(level) {
    // After construction and after every WriteBlock, the output window spans the whole buffer.
    FState->Out.resize(size_t(kBlockSize));
    if (deflateInit(&FState->Z, level) != Z_OK)
        throw EStreamError("Cannot start zlib compression");
    FState->Z.next_out = FState->Out.data();
    FState->Z.avail_out = uInt(kBlockSize);
}

TZCompressionStream::~TZCompressionStream() { deflateEnd(&FState->Z); }

int64_t TZCompressionStream::Read(void*, int64_t) {
    throw EReadError("Compression stream is write-only");
}

void TZCompressionStream::WriteBlock(int64_t count) {
    // Sends count bytes to the destination, then gives zlib the whole buffer again as output room.
    FDest.WriteBuffer(FState->Out.data(), count);
    FState->Z.next_out = FState->Out.data();
    FState->Z.avail_out = uInt(kBlockSize);
}

int64_t TZCompressionStream::Write(const void* buffer, int64_t count) {
    if (FFinished) throw EWriteError("Compression stream already finished");
    if (count <= 0) return 0;
    z_stream& z = FState->Z;
    const auto* p = static_cast<const uint8_t*>(buffer);
    int64_t left = count;
    while (left > 0) {
        // avail_in is a uInt, so a larger write is fed to zlib in pieces no larger than its
        // maximum.
        const uInt chunk = uInt(std::min<int64_t>(left, std::numeric_limits<uInt>::max()));
        z.next_in = const_cast<Bytef*>(p);
        z.avail_in = chunk;
        // deflate may fill the buffer before it has taken all the input; each full buffer is sent,
        // and deflate is called again until the piece is used up.
        while (z.avail_in > 0) {
            if (deflate(&z, Z_NO_FLUSH) == Z_STREAM_ERROR)
                throw EWriteError("zlib compression failed");
            if (z.avail_out == 0) {
                WriteBlock(kBlockSize);
                if (OnProgress) OnProgress(int64_t(z.total_in));
            }
        }
        p += chunk;
        left -= chunk;
    }
    return count;
}

// Runs deflate with flush and no new input until it has given all it will:
// the stream's end for Z_FINISH, else what fits before output room is left.
// The last, partly filled output block stays pending.
void TZCompressionStream::Drain(int flush) {
    z_stream& z = FState->Z;
    z.next_in = nullptr;
    z.avail_in = 0;
    for (;;) {
        const int rc = deflate(&z, flush);
        if (rc == Z_STREAM_ERROR) throw EWriteError("zlib compression failed");
        if (flush == Z_FINISH ? rc == Z_STREAM_END : z.avail_out > 0) return;
        // Output room ran out: the full buffer is sent and deflate is called again.
        if (z.avail_out == 0) WriteBlock(kBlockSize);
    }
}

void TZCompressionStream::SetLevel(int level) {
    if (FFinished) throw EWriteError("Compression stream already finished");
    if (level == FLevel) return;
    // Everything taken in goes out at the old level, ending on a block
    // boundary, with output room left: then zlib can change its level.
    Drain(Z_BLOCK);
    // The strategy is set back to zlib's default along with the new level.
    if (deflateParams(&FState->Z, level, Z_DEFAULT_STRATEGY) != Z_OK) throw EWriteError("zlib compression failed");
    FLevel = level;
}

void TZCompressionStream::Finish() {
    if (FFinished) return;
    Drain(Z_FINISH);
    // Bytes in the last buffer: with 65000 bytes of room left, 536 are written.
    const int64_t produced = kBlockSize - int64_t(FState->Z.avail_out);
    if (produced > 0) WriteBlock(produced);
    FFinished = true;
}

int64_t TZCompressionStream::BytesIn() const { return int64_t(FState->Z.total_in); }

int64_t TZCompressionStream::Seek(int64_t offset, TSeekOrigin origin) {
    // The position reported is zlib's total_in, the uncompressed bytes taken in.
    if (offset == 0 && origin == TSeekOrigin::soCurrent) return BytesIn();
    throw EStreamError("Compression stream cannot seek");
}

void TZCompressionStream::SetSize(int64_t) { throw EStreamError("Compression stream cannot resize"); }

}  // namespace qv
