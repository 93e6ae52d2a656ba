#include "gif/GIFLZW.h"

#include <array>
#include <memory>
#include <unordered_map>
#include <vector>

#include "gif/GIFException.h"
#include "gif/GIFModel.h"

namespace qv {

namespace {

constexpr int32_t TableSize = 4096;       // entries of the string table
constexpr int32_t StackSize = 8192;       // values of one expanded string
constexpr int32_t MaxChain = TableSize;   // longest prefix chain accepted
constexpr int32_t NoMoreData = -1;
constexpr int32_t EndOfData = -2;

// Rows in the order interlaced data delivers them: every 8th row from 0,
// every 8th from 4, every 4th from 2, every 2nd from 1.
std::vector<uint32_t> InterlaceOrder(uint32_t Height) {
    static constexpr uint32_t start[4] = {0, 4, 2, 1};
    static constexpr uint32_t step[4] = {8, 8, 4, 2};
    std::vector<uint32_t> rows;
    rows.reserve(Height);
    for (int pass = 0; pass < 4; ++pass)
        for (uint32_t y = start[pass]; y < Height; y += step[pass]) rows.push_back(y);
    return rows;
}

// State of decoding one frame. Codes are taken from a window that holds the
// last two bytes of the previous data sub-block followed by the current one,
// so a code can straddle a sub-block boundary.
class TLZWDecoder {
public:
    TLZWDecoder(TStream& Stream, const TLZWWarnEvent& Warn) : FStream(Stream), FWarn(Warn) {}

    void Start(uint8_t MinCodeSize) {
        // Above 11 the clear code would not fit the 4096-entry table and codes
        // could be wider than the window's three bytes; refuse before shifting.
        if (MinCodeSize >= 12) GIFError(gifmsg::sInvalidData);
        FMinCodeSize = MinCodeSize;
        FClearCode = int32_t(1) << MinCodeSize;
        FEndCode = FClearCode + 1;
        FCodeWidth = MinCodeSize + 1;
        FNextCode = FClearCode + 2;
        FWidthLimit = 2 * FClearCode;
    }

    // Next value of the output: from the stack, else from the next code.
    int32_t NextValue() {
        if (FStackTop > 0) return FStack[--FStackTop];
        return DecompressCode();
    }

private:
    void Warn(const char* Message) {
        if (FWarn) FWarn(Message);
    }

    // Reads the next data sub-block into the window after the two carried
    // bytes; false when no size byte is left.
    bool Refill() {
        FWindow[0] = FWindow[FWindowBytes - 2];
        FWindow[1] = FWindow[FWindowBytes - 1];
        uint8_t size = 0;
        if (!GIFReadByte(FStream, size)) return false;
        if (size == 0) {
            FDataEnded = true;
        } else {
            int64_t left = GIFRemaining(FStream);
            if (left < size) {
                Warn(gifmsg::sPrematureEOF);
                size = uint8_t(left % 256);
            }
            if (size > 0) GIFReadExact(FStream, FWindow.data() + 2, size);
        }
        FWindowBytes = int32_t(size) + 2;
        FBitPos = FBitPos - FBitLimit + 16;
        FBitLimit = 8 * FWindowBytes;
        return true;
    }

    // A code of Width bits, least significant bit first; -1 when the data
    // is exhausted. The first call answers a clear code without reading.
    int32_t ReadCode(int32_t Width) {
        if (FFirstCall) {
            FFirstCall = false;
            return FClearCode;
        }
        // Nothing is read after the end code: the stream is already past
        // the image data, and what follows belongs to the next block.
        if (FEndCodeSeen) return NoMoreData;
        // Refill also when the code would end exactly at the limit.
        if (FBitPos + Width >= FBitLimit) {
            if (FDataEnded) {
                if (FBitPos >= FBitLimit) Warn(gifmsg::sDecodeTooFewBits);
                return NoMoreData;
            }
            if (!Refill()) return NoMoreData;
            // Sub-blocks shorter than a code: keep refilling until the code
            // fits (the unread bits always lie in the two carried bytes).
            // A code cut off by the zero-length block is still taken from
            // what the window holds; the next read reports the under-run.
            while (FBitPos + Width > FBitLimit && !FDataEnded) {
                if (!Refill()) return NoMoreData;
            }
        }
        int32_t s = FBitPos / 8;
        int32_t e = (FBitPos + Width - 1) / 8;
        uint32_t v = FWindow[s];
        if (e > s) v |= uint32_t(FWindow[s + 1]) << 8;
        if (e > s + 1) v |= uint32_t(FWindow[s + 2]) << 16;
        int32_t code = int32_t((v >> (FBitPos % 8)) & ((uint32_t(1) << Width) - 1));
        FBitPos += Width;
        return code;
    }

    void Push(int32_t Value) {
        // Cannot overflow: a chain is at most MaxChain long plus two values.
        FStack[FStackTop++] = uint16_t(Value);
    }

    // A value, NoMoreData, or EndOfData when the end code was met.
    int32_t DecompressCode() {
        int32_t code = ReadCode(FCodeWidth);
        if (code < 0) return code;

        if (code == FClearCode) {
            for (int32_t i = 0; i < TableSize; ++i) {
                FPrefix[i] = 0;
                FSuffix[i] = uint16_t(i < FClearCode ? i : 0);
            }
            FCodeWidth = FMinCodeSize + 1;
            FWidthLimit = 2 * FClearCode;
            FNextCode = FClearCode + 2;
            FStackTop = 0;
            do {
                code = ReadCode(FCodeWidth);
            } while (code == FClearCode);
            if (code < 0) return code;
            // Quirk: the code after a clear is taken as a value untested,
            // even an end code or a code beyond the table.
            FFirstValue = code;
            FPreviousCode = code;
            return code;
        }

        if (code == FEndCode) {
            FEndCodeSeen = true;
            if (FDataEnded) return EndOfData;
            // Skip the rest of the image data up to the zero-length block.
            uint8_t size = 0;
            while (GIFReadByte(FStream, size) && size != 0) GIFSkip(FStream, size);
            return EndOfData;
        }

        int32_t incoming = code;
        // Codes beyond the table are taken as the next free one.
        if (code >= FNextCode) {
            Push(FFirstValue);
            code = FPreviousCode;
        }
        int32_t chain = 0;
        while (code >= FClearCode) {
            Push(FSuffix[code]);
            if (FPrefix[code] == code || ++chain > MaxChain) GIFError(gifmsg::sDecodeCircular);
            code = FPrefix[code];
        }
        FFirstValue = FSuffix[code];
        Push(FFirstValue);

        if (FNextCode < TableSize) {
            FPrefix[FNextCode] = uint16_t(FPreviousCode);
            FSuffix[FNextCode] = uint16_t(FFirstValue);
            ++FNextCode;
            if (FNextCode >= FWidthLimit && FWidthLimit < TableSize) {
                FWidthLimit *= 2;
                ++FCodeWidth;
            }
        }
        FPreviousCode = incoming;
        return FStack[--FStackTop];
    }

    TStream& FStream;
    const TLZWWarnEvent& FWarn;

    uint8_t FMinCodeSize = 0;
    int32_t FClearCode = 0;
    int32_t FEndCode = 0;
    int32_t FCodeWidth = 0;
    int32_t FNextCode = 0;
    int32_t FWidthLimit = 0;
    std::array<uint16_t, TableSize> FPrefix{};
    std::array<uint16_t, TableSize> FSuffix{};
    std::array<uint16_t, StackSize> FStack{};
    int32_t FStackTop = 0;
    int32_t FPreviousCode = 0;
    int32_t FFirstValue = 0;
    std::array<uint8_t, 257> FWindow{};
    int32_t FWindowBytes = 2;
    int32_t FBitPos = 0;
    int32_t FBitLimit = 0;
    bool FFirstCall = true;
    bool FDataEnded = false;
    bool FEndCodeSeen = false;
};

}  // namespace

// Table-based image data (GIF89a section 22):
//   minimum code size  u8
//   data sub-blocks    size u8 (1..255), then size bytes of packed codes
//   block terminator   u8 = 0
TLZWResult DecodeLZW(TStream& Stream, uint8_t* Pixels, uint32_t Width, uint32_t Height,
                     bool Interlaced, const TLZWWarnEvent& Warn) {
    uint8_t minCodeSize = 0;
    // No code size byte: the pixels keep their fill value, without a warning.
    if (!GIFReadByte(Stream, minCodeSize)) return TLZWResult::lzwNoCodeSize;

    auto decoder = std::make_unique<TLZWDecoder>(Stream, Warn);
    decoder->Start(minCodeSize);

    TLZWResult result = TLZWResult::lzwComplete;
    auto stopped = [&](int32_t v) {
        result = v == EndOfData ? TLZWResult::lzwEndCode : TLZWResult::lzwDataEnded;
    };
    try {
        if (!Interlaced) {
            uint64_t count = uint64_t(Width) * Height;
            for (uint64_t i = 0; i < count; ++i) {
                int32_t v = decoder->NextValue();
                if (v < 0) {
                    stopped(v);
                    break;
                }
                Pixels[i] = uint8_t(v);
            }
        } else {
            for (uint32_t y : InterlaceOrder(Height)) {
                uint8_t* row = Pixels + uint64_t(y) * Width;
                bool stop = false;
                for (uint32_t x = 0; x < Width; ++x) {
                    int32_t v = decoder->NextValue();
                    if (v < 0) {
                        stopped(v);
                        stop = true;
                        break;
                    }
                    row[x] = uint8_t(v);
                }
                if (stop) break;
            }
        }
    } catch (...) {
        // The closing read happens on every way out; its own failure would
        // only hide the first one.
        try {
            decoder->NextValue();
        } catch (const Exception&) {
        }
        throw;
    }
    // In well-formed data this reads the end code, which skips what is left
    // of the sub-blocks. Anything else leaves them for the block reader.
    decoder->NextValue();
    return result;
}

// --- encoder ------------------------------------------------------------------

namespace {

class TBitPacker {
public:
    explicit TBitPacker(TStream& Stream) : FStream(Stream) {}
    void Put(uint32_t Code, int Width) {
        FBits |= uint64_t(Code) << FCount;
        FCount += Width;
        while (FCount >= 8) {
            Byte(uint8_t(FBits & 0xFF));
            FBits >>= 8;
            FCount -= 8;
        }
    }
    void Finish() {
        if (FCount > 0) Byte(uint8_t(FBits & 0xFF));
        FBits = 0;
        FCount = 0;
        FlushBlock();
        GIFWriteByte(FStream, 0);
    }

private:
    void Byte(uint8_t b) {
        FBlock[FBlockBytes++] = b;
        if (FBlockBytes == 255) FlushBlock();
    }
    void FlushBlock() {
        if (FBlockBytes == 0) return;
        GIFWriteByte(FStream, uint8_t(FBlockBytes));
        FStream.WriteBuffer(FBlock.data(), FBlockBytes);
        FBlockBytes = 0;
    }

    TStream& FStream;
    uint64_t FBits = 0;
    int FCount = 0;
    std::array<uint8_t, 255> FBlock{};
    int FBlockBytes = 0;
};

}  // namespace

void EncodeLZW(TStream& Stream, const uint8_t* Pixels, uint32_t Width, uint32_t Height,
               bool Interlaced, int MinCodeSize) {
    if (MinCodeSize < 2 || MinCodeSize > 8) GIFError(gifmsg::sInvalidData);
    GIFWriteByte(Stream, uint8_t(MinCodeSize));
    TBitPacker out(Stream);

    const int32_t clearCode = int32_t(1) << MinCodeSize;
    const int32_t endCode = clearCode + 1;
    int width = MinCodeSize + 1;
    int32_t nextCode = clearCode + 2;
    // String table: (prefix code << 8 | value) -> code.
    std::unordered_map<uint32_t, int32_t> table;
    table.reserve(TableSize);

    out.Put(uint32_t(clearCode), width);
    int32_t current = -1;
    auto emit = [&](uint8_t value) {
        if (value >= clearCode) GIFError(gifmsg::sInvalidData);
        if (current < 0) {
            current = value;
            return;
        }
        uint32_t key = (uint32_t(current) << 8) | value;
        auto it = table.find(key);
        if (it != table.end()) {
            current = it->second;
            return;
        }
        out.Put(uint32_t(current), width);
        // The decoder adds its entry one code later and widens when its
        // next free entry reaches 2^width; it thus widens just when ours
        // has passed 2^width.
        table.emplace(key, nextCode++);
        if (nextCode > (int32_t(1) << width) && width < 12) ++width;
        if (nextCode == TableSize) {
            out.Put(uint32_t(clearCode), width);
            table.clear();
            width = MinCodeSize + 1;
            nextCode = clearCode + 2;
        }
        current = value;
    };

    if (Interlaced) {
        for (uint32_t y : InterlaceOrder(Height))
            for (uint32_t x = 0; x < Width; ++x) emit(Pixels[uint64_t(y) * Width + x]);
    } else {
        uint64_t count = uint64_t(Width) * Height;
        for (uint64_t i = 0; i < count; ++i) emit(Pixels[i]);
    }
    if (current >= 0) {
        out.Put(uint32_t(current), width);
        // The decoder adds an entry for this last code before it reads the
        // end code.
        if (nextCode + 1 > (int32_t(1) << width) && width < 12) ++width;
    }
    out.Put(uint32_t(endCode), width);
    out.Finish();
}

}  // namespace qv
