#include "swf/SWFTools.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/Exceptions.h"
#include "swf/Unicode.h"

namespace qv {

namespace {

int32_t Saturate32(int64_t v) {
    return int32_t(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                       std::numeric_limits<int32_t>::max()));
}

// Truncates toward zero into a 64-bit integer; NaN gives 0 and values
// beyond +-2^62 are held there.
int64_t TruncWide(double v) {
    if (std::isnan(v)) return 0;
    constexpr double kLimit = 4611686018427387904.0;  // 2^62
    return int64_t(std::trunc(std::clamp(v, -kLimit, kLimit)));
}

// Field width of a bit-packed record: the bit length of the largest
// magnitude plus one sign bit, 0 when it is 0. The width has to fit a
// `widthBits`-bit field, so the magnitude must stay below 2^(2^widthBits - 2);
// a larger value would wrap the width and corrupt the record.
uint8_t FieldWidth(uint32_t magnitude, uint8_t widthBits, const char* record) {
    const uint32_t maxWidth = (1u << widthBits) - 1;
    if (magnitude >= (uint32_t(1) << (maxWidth - 1)))
        throw EWriteError(std::string("SWF ") + record + " value out of range: magnitude " +
                          std::to_string(magnitude) + " needs more than " +
                          std::to_string(maxWidth) + " bits");
    return GetSignedBitsCount(int32_t(magnitude), 1);
}

}  // namespace

// --- TBitsEngine -----------------------------------------------------------

TBitsEngine::TBitsEngine(TStream& stream, std::string unit)
    : FStream(stream), FUnit(std::move(unit)) {}

void TBitsEngine::Put(uint8_t value) { FStream.WriteBuffer(&value, 1); }

void TBitsEngine::Get(void* buffer, size_t count) {
    if (count == 0) return;
    if (FStream.Read(buffer, int64_t(count)) != int64_t(count)) ReadPastEnd();
}

void TBitsEngine::ReadPastEnd() const { throw EReadError("Unexpected end of " + FUnit); }

// Appends the low `count` bits of value, most significant first. Whole
// bytes leave as single writes; the remainder waits in the bit buffer.
void TBitsEngine::WriteBits(uint32_t value, uint8_t count) {
    if (count == 0) return;
    if (count > 32) throw EWriteError("SWF bit field wider than 32 bits");
    const uint32_t v = count == 32 ? value : value & ((uint32_t(1) << count) - 1);
    const unsigned total = FBitCount + count;
    const unsigned whole = total / 8;
    if (whole == 0) {
        FBitBuffer = uint8_t((FBitBuffer << count) | v);
        FBitCount = uint8_t(total);
        return;
    }
    const unsigned rest = total % 8;
    uint64_t out;
    if (rest == 0) {
        out = (uint64_t(FBitBuffer) << count) + v;
        FBitBuffer = 0;
        FBitCount = 0;
    } else {
        out = (uint64_t(FBitBuffer) << (count - rest)) + (v >> rest);
        FBitBuffer = uint8_t(v & ((1u << rest) - 1));
        FBitCount = uint8_t(rest);
    }
    for (unsigned i = whole; i > 0; --i) Put(uint8_t(out >> (8 * (i - 1))));
}

void TBitsEngine::WriteSBits(int32_t value, uint8_t count) { WriteBits(uint32_t(value), count); }

void TBitsEngine::FlushBits(bool writeOut) {
    if (FBitCount > 0 && writeOut) WriteBits(0, uint8_t(8 - FBitCount));
    FBitBuffer = 0;
    FBitCount = 0;
}

void TBitsEngine::WriteByte(uint8_t value) {
    if (FBitCount == 0) Put(value);
    else WriteBits8(value, 8);
}

void TBitsEngine::WriteWord(uint16_t value) {
    FlushBits(true);
    uint8_t b[2] = {uint8_t(value), uint8_t(value >> 8)};
    FStream.WriteBuffer(b, 2);
}

void TBitsEngine::WriteDWord(uint32_t value) {
    FlushBits(true);
    uint8_t b[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16),
                    uint8_t(value >> 24)};
    FStream.WriteBuffer(b, 4);
}

// RGB: three bytes R, G, B. Callers are on a byte boundary, where WriteByte
// goes straight to the stream.
void TBitsEngine::WriteRGB(const TSWFRGBRec& value) {
    WriteByte(value.R);
    WriteByte(value.G);
    WriteByte(value.B);
}

// RGBA: four bytes R, G, B, A (the packed value's bytes 0..3).
void TBitsEngine::WriteRGBA(TSWFRGBAValue value) {
    for (int i = 0; i < 4; ++i) WriteByte(uint8_t(value >> (8 * i)));
}

// RECT: Nbits (5), XMin, XMax, YMin, YMax (Nbits signed each), padded.
// Nbits is the bit length of the largest magnitude plus a sign bit, so a
// negative value takes one bit more than two's complement strictly needs.
void TBitsEngine::WriteRect(const TSWFRectRec& value) {
    const uint8_t n = FieldWidth(MaxAbs4(value.XMin, value.XMax, value.YMin, value.YMax), 5, "RECT");
    WriteBits8(n, 5);
    WriteSBits(value.XMin, n);
    WriteSBits(value.XMax, n);
    WriteSBits(value.YMin, n);
    WriteSBits(value.YMax, n);
    FlushBits(true);
}

void TBitsEngine::WriteTRect(const TRect& value) { WriteRect(NormalizeRect(value, false)); }

// MATRIX: HasScale (1) [NScaleBits (5), ScaleX, ScaleY]
//         HasRotate (1) [NRotateBits (5), RotateSkew0, RotateSkew1]
//         NTranslateBits (5) [TranslateX, TranslateY when NTranslateBits > 0]
// padded to a byte.
void TBitsEngine::WriteMatrix(const TSWFMatrixRec& value) {
    WriteBit(value.HasScale);
    if (value.HasScale) {
        const uint8_t n = FieldWidth(MaxAbs2(value.ScaleX, value.ScaleY), 5, "MATRIX");
        WriteBits8(n, 5);
        WriteSBits(value.ScaleX, n);
        WriteSBits(value.ScaleY, n);
    }
    WriteBit(value.HasRotate);
    if (value.HasRotate) {
        const uint8_t n = FieldWidth(MaxAbs2(value.RotateSkew1, value.RotateSkew0), 5, "MATRIX");
        WriteBits8(n, 5);
        WriteSBits(value.RotateSkew0, n);
        WriteSBits(value.RotateSkew1, n);
    }
    const uint8_t n = FieldWidth(MaxAbs2(value.TranslateX, value.TranslateY), 5, "MATRIX");
    WriteBits8(n, 5);
    if (n > 0) {
        WriteSBits(value.TranslateX, n);
        WriteSBits(value.TranslateY, n);
    }
    FlushBits(true);
}

// CXFORM / CXFORMWITHALPHA: HasAdd (1), HasMult (1), then when either is
// set Nbits (4), the multipliers R, G, B [A] and the add terms R, G, B [A]
// that are present, Nbits signed each; padded to a byte. With neither flag
// the width is left out; the padded record is then one zero byte.
void TBitsEngine::WriteColorTransform(const TSWFColorTransformRec& value) {
    const int32_t h = value.HasAlpha ? 1 : 0;
    const uint8_t a = value.HasAdd
        ? FieldWidth(MaxAbs4(value.AddR, value.AddG, value.AddB, value.AddA * h), 4, "CXFORM")
        : 0;
    const uint8_t m = value.HasMult
        ? FieldWidth(MaxAbs4(value.MultR, value.MultG, value.MultB, value.MultA * h), 4, "CXFORM")
        : 0;
    const uint8_t n = std::max(a, m);
    WriteBit(value.HasAdd);
    WriteBit(value.HasMult);
    if (value.HasAdd || value.HasMult) {
        WriteBits8(n, 4);
        if (value.HasMult) {
            WriteSBits(value.MultR, n);
            WriteSBits(value.MultG, n);
            WriteSBits(value.MultB, n);
            if (value.HasAlpha) WriteSBits(value.MultA, n);
        }
        if (value.HasAdd) {
            WriteSBits(value.AddR, n);
            WriteSBits(value.AddG, n);
            WriteSBits(value.AddB, n);
            if (value.HasAlpha) WriteSBits(value.AddA, n);
        }
    }
    FlushBits(true);
}

void TBitsEngine::WriteString(const std::string& text, bool nullTerminated, bool utf8) {
    const std::string bytes = utf8 ? StringToUTF8(text) : text;
    for (char c : bytes) WriteByte(uint8_t(c));
    if (nullTerminated) WriteByte(0);
}

uint8_t TBitsEngine::ReadByte() {
    uint8_t b;
    Get(&b, 1);
    return b;
}

uint16_t TBitsEngine::ReadWord() {
    uint8_t b[2];
    Get(b, 2);
    return uint16_t(b[0] | (b[1] << 8));
}

uint32_t TBitsEngine::ReadDWord() {
    uint8_t b[4];
    Get(b, 4);
    return uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
}

uint32_t TBitsEngine::ReadBits(uint8_t count) {
    if (count == 0) return 0;
    if (count > 32) throw EReadError("SWF bit field wider than 32 bits");
    uint64_t result = 0;
    unsigned n = count;
    while (n > FBitCount) {
        result |= uint64_t(FBitBuffer) << (n - FBitCount);
        n -= FBitCount;
        FBitBuffer = ReadByte();
        FBitCount = 8;
    }
    result |= uint64_t(FBitBuffer) >> (FBitCount - n);
    FBitCount = uint8_t(FBitCount - n);
    FBitBuffer = uint8_t(FBitBuffer & ((1u << FBitCount) - 1));
    return uint32_t(result);
}

int32_t TBitsEngine::ReadSBits(uint8_t count) {
    uint32_t v = ReadBits(count);
    if (count > 0 && count < 32 && (v >> (count - 1)) & 1) v |= ~((uint32_t(1) << count) - 1);
    return int32_t(v);
}

TSWFRectRec TBitsEngine::ReadRect() {
    TSWFRectRec r;
    const uint8_t n = uint8_t(ReadBits(5));
    r.XMin = ReadSBits(n);
    r.XMax = ReadSBits(n);
    r.YMin = ReadSBits(n);
    r.YMax = ReadSBits(n);
    FlushBits(false);
    return r;
}

TSWFMatrixRec TBitsEngine::ReadMatrix() {
    TSWFMatrixRec m;
    m.HasScale = ReadBits(1) != 0;
    if (m.HasScale) {
        const uint8_t n = uint8_t(ReadBits(5));
        m.ScaleX = ReadSBits(n);
        m.ScaleY = ReadSBits(n);
    }
    m.HasRotate = ReadBits(1) != 0;
    if (m.HasRotate) {
        const uint8_t n = uint8_t(ReadBits(5));
        m.RotateSkew0 = ReadSBits(n);
        m.RotateSkew1 = ReadSBits(n);
    }
    const uint8_t n = uint8_t(ReadBits(5));
    m.TranslateX = ReadSBits(n);
    m.TranslateY = ReadSBits(n);
    FlushBits(false);
    return m;
}

TSWFColorTransformRec TBitsEngine::ReadColorTransform(bool withAlpha) {
    TSWFColorTransformRec c;
    c.HasAdd = ReadBits(1) != 0;
    c.HasMult = ReadBits(1) != 0;
    if (c.HasAdd || c.HasMult) {
        // Width at most 15, so every term fits 16 bits.
        const uint8_t n = uint8_t(ReadBits(4));
        if (c.HasMult) {
            c.MultR = int16_t(ReadSBits(n));
            c.MultG = int16_t(ReadSBits(n));
            c.MultB = int16_t(ReadSBits(n));
            if (withAlpha) c.MultA = int16_t(ReadSBits(n));
        }
        if (c.HasAdd) {
            c.AddR = int16_t(ReadSBits(n));
            c.AddG = int16_t(ReadSBits(n));
            c.AddB = int16_t(ReadSBits(n));
            if (withAlpha) c.AddA = int16_t(ReadSBits(n));
        }
    }
    c.HasAlpha = withAlpha;
    FlushBits(false);
    return c;
}

TSWFRGBRec TBitsEngine::ReadRGB() {
    uint8_t b[3];
    Get(b, 3);
    return MakeRGB(b[0], b[1], b[2]);
}

TSWFRGBAValue TBitsEngine::ReadRGBA() {
    uint8_t b[4];
    Get(b, 4);
    return MakeRGBA(b[0], b[1], b[2], b[3]);
}

std::string TBitsEngine::ReadFixedString(uint8_t length) {
    char buf[256];
    Get(buf, length);
    size_t n = 0;
    while (n < length && buf[n] != 0) ++n;
    return std::string(buf, n);
}

std::string TBitsEngine::ReadString() {
    std::string s;
    for (;;) {
        const uint8_t b = ReadByte();
        if (b == 0) return s;
        s.push_back(char(b));
    }
}

std::vector<uint8_t> TBitsEngine::ReadBytes(size_t count) {
    if (int64_t(count) < 0 || int64_t(count) > Remaining()) ReadPastEnd();
    std::vector<uint8_t> v(count);
    Get(v.data(), count);
    return v;
}

int64_t TBitsEngine::Remaining() const {
    const int64_t pos = FStream.Position();
    return std::max<int64_t>(0, FStream.Size() - pos);
}

int64_t TBitsEngine::ClampToRemaining(int64_t length) const {
    return std::clamp<int64_t>(length, 0, Remaining());
}

// --- pure helpers ----------------------------------------------------------

uint8_t GetBitsCount(uint32_t value) {
    if (value == 0) return 0;
    for (uint8_t c = 1; c <= 31; ++c)
        if (value < (uint32_t(1) << c)) return c;
    return 0;  // 2^31 and above
}

uint8_t GetSignedBitsCount(int32_t value, uint8_t extra) {
    if (value == 0) return 0;
    const uint32_t magnitude = value < 0 ? uint32_t(0) - uint32_t(value) : uint32_t(value);
    return uint8_t(GetBitsCount(magnitude) + extra);
}

uint32_t MaxAbs2(int32_t a, int32_t b) {
    auto mag = [](int32_t v) { return v < 0 ? uint32_t(0) - uint32_t(v) : uint32_t(v); };
    return std::max(mag(a), mag(b));
}

uint32_t MaxAbs4(int32_t a, int32_t b, int32_t c, int32_t d) {
    return std::max(MaxAbs2(a, b), MaxAbs2(c, d));
}

bool IsBitSet(uint32_t value, uint8_t n) {
    if (n < 1 || n > 16) return false;
    return ((value & 0xFFFF) >> (n - 1)) & 1;
}

float WordToSingle(uint16_t value) { return float(value >> 8) + float(value & 0xFF) / 256.0f; }

// Whole part times 256 plus the fraction rounded to 1/256 (halves to even),
// kept to 16 bits.
uint16_t SingleToWord(float value) {
    const double x = value;
    if (!std::isfinite(x)) return 0;
    const double whole = std::trunc(x);
    const int64_t v = TruncWide(whole) * 256 + RoundHalfEven((x - whole) * 256.0);
    return uint16_t(uint64_t(v) & 0xFFFF);
}

int32_t SingleToFixed(float value) { return Saturate32(TruncWide(double(value) * 65536.0)); }

TSWFRGBRec MakeRGB(uint8_t r, uint8_t g, uint8_t b) { return TSWFRGBRec{r, g, b}; }

TSWFRGBRec ColorToRGB(TColor color) {
    return MakeRGB(GetRValue(color), GetGValue(color), GetBValue(color));
}

TSWFRGBAValue MakeRGBA(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    return uint32_t(r) | (uint32_t(g) << 8) | (uint32_t(b) << 16) | (uint32_t(a) << 24);
}

TSWFRectRec NormalizeRect(const TRect& r, bool toTwips) {
    const int64_t k = toTwips ? 20 : 1;
    TSWFRectRec out;
    out.XMin = Saturate32(std::min(r.Left, r.Right) * k);
    out.XMax = Saturate32(std::max(r.Left, r.Right) * k);
    out.YMin = Saturate32(std::min(r.Top, r.Bottom) * k);
    out.YMax = Saturate32(std::max(r.Top, r.Bottom) * k);
    return out;
}

TSWFMatrixRec MakeMatrix(bool hasScale, bool hasRotate, int32_t scaleX, int32_t scaleY,
                         int32_t rotateSkew1, int32_t rotateSkew0, int32_t translateX,
                         int32_t translateY) {
    TSWFMatrixRec m;
    m.HasScale = hasScale;
    m.HasRotate = hasRotate;
    m.ScaleX = scaleX;
    m.ScaleY = scaleY;
    m.RotateSkew1 = rotateSkew1;
    m.RotateSkew0 = rotateSkew0;
    m.TranslateX = translateX;
    m.TranslateY = translateY;
    return m;
}

}  // namespace qv
