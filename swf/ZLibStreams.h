// A write-only stream that deflates everything written to it into another
// stream as one zlib stream (zlib header, deflate data, Adler-32).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/Stream.h"

namespace qv {

class TZCompressionStream : public TStream {
public:
    // Size of the output blocks handed to the destination.
    static constexpr int64_t kBlockSize = 65536;

    // zlib's default level (6).
    static constexpr int kDefaultLevel = -1;
    // Level 0 stores, then 1 fastest .. 9 smallest.
    static constexpr int kStoredLevel = 0;

    // level: zlib compression level.
    explicit TZCompressionStream(TStream& dest, int level = kDefaultLevel);
    ~TZCompressionStream() override;  // drops the state; call Finish to end the stream
    TZCompressionStream(const TZCompressionStream&) = delete;
    TZCompressionStream& operator=(const TZCompressionStream&) = delete;

    int64_t Read(void* buffer, int64_t count) override;  // raises: write-only
    int64_t Write(const void* buffer, int64_t count) override;
    // Only the position query (0 from the current position) is possible;
    // the position is the count of uncompressed bytes taken in.
    int64_t Seek(int64_t offset, TSeekOrigin origin) override;
    void SetSize(int64_t newSize) override;  // raises
    int64_t Size() override { return BytesIn(); }

    // Compresses what was written so far at the current level and goes on at
    // level (0 stores: for bytes compressed already).
    void SetLevel(int level);
    // Compresses what is pending and writes the end of the zlib stream.
    void Finish();
    int64_t BytesIn() const;

    // Called after each full output block with the uncompressed byte count
    // taken in so far.
    std::function<void(int64_t bytesIn)> OnProgress;

private:
    void WriteBlock(int64_t count);
    void Drain(int flush);

    struct TState;
    std::unique_ptr<TState> FState;
    TStream& FDest;
    int FLevel;
    bool FFinished = false;
};

}  // namespace qv
