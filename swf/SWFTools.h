// Bit-level SWF encoding: the engine that writes and reads bytes and bit
// fields, the plain value records it carries (RECT, RGB, RGBA, MATRIX,
// CXFORM) and the pure helpers that build them and convert fixed point.
//
// Bit fields are packed most significant bit first; multi-byte integers are
// little-endian. Each bit-packed record is padded with zero bits to the next
// byte.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/Stream.h"
#include "platform/Types.h"

namespace qv {

// Coordinates in twips.
struct TSWFRectRec {
    int32_t XMin = 0;
    int32_t XMax = 0;
    int32_t YMin = 0;
    int32_t YMax = 0;
    bool operator==(const TSWFRectRec&) const = default;
};

struct TSWFRGBRec {
    uint8_t R = 0;
    uint8_t G = 0;
    uint8_t B = 0;
    bool operator==(const TSWFRGBRec&) const = default;
};

// An RGBA colour travels packed: byte 0 red, 1 green, 2 blue, 3 alpha.
using TSWFRGBAValue = uint32_t;

// Scale and rotate/skew terms are 16.16 fixed point, translation in twips.
// RotateSkew0 adds x into the new y; RotateSkew1 adds y into the new x.
struct TSWFMatrixRec {
    bool HasScale = false;
    bool HasRotate = false;
    int32_t ScaleX = 0;
    int32_t ScaleY = 0;
    int32_t RotateSkew1 = 0;
    int32_t RotateSkew0 = 0;
    int32_t TranslateX = 0;
    int32_t TranslateY = 0;
    bool operator==(const TSWFMatrixRec&) const = default;
};

// Multipliers are 8.8 fixed point (256 = 1.0).
struct TSWFColorTransformRec {
    int16_t AddR = 0;
    int16_t AddG = 0;
    int16_t AddB = 0;
    int16_t AddA = 0;
    int16_t MultR = 0;
    int16_t MultG = 0;
    int16_t MultB = 0;
    int16_t MultA = 0;
    bool HasAdd = false;
    bool HasMult = false;
    bool HasAlpha = false;
    bool operator==(const TSWFColorTransformRec&) const = default;
};

// Writes or reads SWF bytes and bit fields over a stream it does not own.
// One engine is used either for writing or for reading, never for both.
//
// Writing: pending bits wait right-aligned in BitBuffer (BitCount 0..7)
// until a whole byte is complete; each complete byte is one 1-byte write.
// Reading: BitBuffer holds the unconsumed bits of the last byte read.
// Reading past the end of the stream raises EReadError naming the unit.
class TBitsEngine {
public:
    explicit TBitsEngine(TStream& stream, std::string unit = "SWF data");
    TBitsEngine(const TBitsEngine&) = delete;
    TBitsEngine& operator=(const TBitsEngine&) = delete;

    TStream& Stream() const { return FStream; }
    uint8_t BitBuffer() const { return FBitBuffer; }
    uint8_t BitCount() const { return FBitCount; }

    // --- writing. Bit counts run from 0 to 32; 0 writes nothing.
    void WriteBits(uint32_t value, uint8_t count);
    void WriteSBits(int32_t value, uint8_t count);
    void WriteBits16(uint16_t value, uint8_t count) { WriteBits(value, count); }
    void WriteBits8(uint8_t value, uint8_t count) { WriteBits(value, count); }
    void WriteBit(bool value) { WriteBits(value ? 1 : 0, 1); }
    // Pads pending bits with zeros and emits the byte (WriteOut), or drops
    // them; either way the bit buffer is empty afterwards.
    void FlushBits(bool writeOut);
    // Straight to the stream on a byte boundary; otherwise the byte
    // straddles the pending bits (it does not align first).
    void WriteByte(uint8_t value);
    void WriteWord(uint16_t value);
    void WriteDWord(uint32_t value);
    void WriteLongInt(int32_t value) { WriteDWord(uint32_t(value)); }
    // Colours are written on a byte boundary: R, G, B (and A).
    void WriteRGB(const TSWFRGBRec& value);
    void WriteRGBA(TSWFRGBAValue value);
    void WriteRect(const TSWFRectRec& value);
    void WriteTRect(const TRect& value);
    void WriteMatrix(const TSWFMatrixRec& value);
    void WriteColorTransform(const TSWFColorTransformRec& value);
    // Text bytes (converted to UTF-8 when utf8), then a 0 byte when asked.
    void WriteString(const std::string& text, bool nullTerminated = true, bool utf8 = false);

    // --- reading
    uint8_t ReadByte();
    uint16_t ReadWord();
    uint32_t ReadDWord();
    uint32_t ReadBits(uint8_t count);
    int32_t ReadSBits(uint8_t count);
    TSWFRectRec ReadRect();
    TSWFMatrixRec ReadMatrix();
    TSWFColorTransformRec ReadColorTransform(bool withAlpha);
    TSWFRGBRec ReadRGB();
    TSWFRGBAValue ReadRGBA();
    // Exactly `length` bytes; the text ends at the first 0 byte among them.
    std::string ReadFixedString(uint8_t length);
    // Bytes up to and including a 0 byte, which must come before the end.
    std::string ReadString();
    // Exactly count bytes, checked against what is left.
    std::vector<uint8_t> ReadBytes(size_t count);
    // Bytes left between the stream's position and its end.
    int64_t Remaining() const;
    // A length taken from the data, kept to 0..Remaining(): a count field
    // can never make a reader run past what it holds.
    int64_t ClampToRemaining(int64_t length) const;

private:
    void Put(uint8_t value);
    void Get(void* buffer, size_t count);
    [[noreturn]] void ReadPastEnd() const;

    TStream& FStream;
    uint8_t FBitBuffer = 0;
    uint8_t FBitCount = 0;
    std::string FUnit;
};

// --- pure helpers

// 0 for 0; otherwise the smallest c in 1..31 with value < 2^c; values of
// 2^31 and above give 0.
uint8_t GetBitsCount(uint32_t value);
// 0 for 0; otherwise GetBitsCount(|value|) + extra, kept to 8 bits.
uint8_t GetSignedBitsCount(int32_t value, uint8_t extra);
// The larger (largest) magnitude of the values; |INT32_MIN| is 2^31.
uint32_t MaxAbs2(int32_t a, int32_t b);
uint32_t MaxAbs4(int32_t a, int32_t b, int32_t c, int32_t d);
// True when bit n - 1 (n is 1-based, 1..16) of the value's low 16 bits is set.
bool IsBitSet(uint32_t value, uint8_t n);
// 8.8 fixed point.
float WordToSingle(uint16_t value);
uint16_t SingleToWord(float value);
// 16.16 fixed point, truncated toward zero, saturated to the 32-bit range.
int32_t SingleToFixed(float value);

TSWFRGBRec MakeRGB(uint8_t r, uint8_t g, uint8_t b);
TSWFRGBRec ColorToRGB(TColor color);
TSWFRGBAValue MakeRGBA(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
// Orders both pairs; with toTwips every value is multiplied by 20
// (saturated to the 32-bit range).
TSWFRectRec NormalizeRect(const TRect& r, bool toTwips);
TSWFMatrixRec MakeMatrix(bool hasScale, bool hasRotate, int32_t scaleX, int32_t scaleY,
                         int32_t rotateSkew1, int32_t rotateSkew0, int32_t translateX,
                         int32_t translateY);

}  // namespace qv
