// Small value types shared by every subsystem: points, rectangles, colours,
// and the two rounding helpers the geometry code relies on.
#pragma once

#include <cstdint>

namespace qv {

struct TPoint {
    int32_t X = 0;
    int32_t Y = 0;
    bool operator==(const TPoint&) const = default;
};

// Right and Bottom are exclusive, as on the platform this program came from.
struct TRect {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;

    int32_t Width() const { return Right - Left; }
    int32_t Height() const { return Bottom - Top; }
    bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
    bool operator==(const TRect&) const = default;
};

inline TRect Rect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    return TRect{left, top, right, bottom};
}

// Intersection of two rectangles; empty (all zero) when they do not meet.
bool IntersectRect(TRect& dest, const TRect& a, const TRect& b);

// $00BBGGRR: red in bits 0..7, green 8..15, blue 16..23.
using TColor = uint32_t;

constexpr TColor RGBColor(uint8_t r, uint8_t g, uint8_t b) {
    return TColor(r) | (TColor(g) << 8) | (TColor(b) << 16);
}
constexpr uint8_t GetRValue(TColor c) { return uint8_t(c & 0xFF); }
constexpr uint8_t GetGValue(TColor c) { return uint8_t((c >> 8) & 0xFF); }
constexpr uint8_t GetBValue(TColor c) { return uint8_t((c >> 16) & 0xFF); }

constexpr TColor clBlack = 0x000000;
constexpr TColor clWhite = 0xFFFFFF;

// Nearest integer, halves to the even neighbour (2.5 -> 2, 3.5 -> 4, -2.5 -> -2).
int64_t RoundHalfEven(double value);

// Integer quotient of two integers, halves to the even neighbour.
int64_t DivRoundHalfEven(int64_t numerator, int64_t denominator);

// number * numerator / denominator with a 64-bit intermediate, rounded to the
// nearest integer with halves away from zero; -1 when denominator is 0.
int32_t MulDiv(int32_t number, int32_t numerator, int32_t denominator);

}  // namespace qv
