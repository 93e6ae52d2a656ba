/*
 * Tests the bitmap canvas: single-pixel reads and writes, out-of-range coordinates, nearest-entry
 * writes into indexed bitmaps, brush fills, plain, stretched and masked copies with clipping at
 * extreme int32 coordinates, and change notification. Fill builds 24-bit pictures from row-major
 * colour lists, and Colours reads them back in the same order. Mask turns '0'/'1' strings into
 * 1-bit masks.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "platform/Bitmap.h"
#include "platform/Exceptions.h"

using namespace qv;

namespace {

constexpr TColor R = RGBColor(255, 0, 0), G = RGBColor(0, 255, 0), B = RGBColor(0, 0, 255),
                 Y = RGBColor(255, 255, 0), K = clBlack, W = clWhite;

// A 24-bit bitmap of the given rows of colours.
void Fill(TBitmap& b, int32_t w, const std::vector<TColor>& colours) {
    // The height is the colour count divided by w, so callers pass whole rows.
    b.SetSize(w, int32_t(colours.size()) / w);
    for (size_t i = 0; i < colours.size(); ++i)
        b.Canvas().SetPixels(int32_t(i % size_t(w)), int32_t(i / size_t(w)), colours[i]);
}

std::vector<TColor> Colours(const TBitmap& b) {
    std::vector<TColor> out;
    for (int32_t y = 0; y < b.Height(); ++y)
        for (int32_t x = 0; x < b.Width(); ++x) out.push_back(b.Canvas().Pixels(x, y));
    return out;
}

// A 1-bit mask with bit 1 where the string has '1'.
void Mask(TBitmap& m, int32_t w, const char* bits) {
    // The format is set before the size so the rows are 1 bit deep. Every bit is set or cleared
    // explicitly, because new pixels are white. Pixel x is bit 0x80 >> (x % 8) of byte x / 8; for
    // example, x = 1 is 0x40.
    m.SetPixelFormat(TPixelFormat::pf1bit);
    const int32_t n = int32_t(std::strlen(bits));
    m.SetSize(w, n / w);
    for (int32_t i = 0; i < n; ++i) {
        uint8_t* row = m.ScanLine(i / w);
        const int32_t x = i % w;
        if (bits[i] == '1') row[x / 8] |= uint8_t(0x80 >> (x % 8));
        else row[x / 8] &= uint8_t(~(0x80 >> (x % 8)));
    }
}

}  // namespace

TEST(Canvas, PixelsOutsideAreIgnoredAndReadAsInvalid) {
    TBitmap b;
    Fill(b, 2, {R, G, B, Y});
    struct Point { int32_t x, y; };
    // The INT32_MIN and INT32_MAX points show the bounds checks do not overflow. Writes outside
    // are dropped and reads return CLR_INVALID, as they do on an empty bitmap.
    const Point outside[] = {{-1, 0}, {0, -1}, {2, 0}, {0, 2}, {INT32_MIN, INT32_MIN}, {INT32_MAX, 1}};
    for (const auto& p : outside) {
        b.Canvas().SetPixels(p.x, p.y, K);
        EXPECT_EQ(b.Canvas().Pixels(p.x, p.y), CLR_INVALID) << p.x << "," << p.y;
    }
    EXPECT_EQ(Colours(b), (std::vector<TColor>{R, G, B, Y}));
    TBitmap empty;
    EXPECT_EQ(empty.Canvas().Pixels(0, 0), CLR_INVALID);
}

TEST(Canvas, WritesToIndexedBitmapsTakeTheNearestEntry) {
    TBitmap b;
    b.SetPixelFormat(TPixelFormat::pf8bit);
    // RGB(180, 20, 0) is nearest entry 1 and RGB(250, 240, 250) nearest entry 2. The stored bytes
    // are those indices.
    b.SetPalette(MakePalette({K, RGBColor(200, 0, 0), W}));
    b.SetSize(3, 1);
    b.Canvas().SetPixels(0, 0, RGBColor(180, 20, 0));
    b.Canvas().SetPixels(1, 0, RGBColor(250, 240, 250));
    b.Canvas().SetPixels(2, 0, RGBColor(200, 0, 0));
    EXPECT_EQ(Colours(b), (std::vector<TColor>{RGBColor(200, 0, 0), W, RGBColor(200, 0, 0)}));
    EXPECT_EQ(b.ScanLine(0)[0], 1);
    EXPECT_EQ(b.ScanLine(0)[1], 2);
}

TEST(Canvas, FillRectIsClippedAndUsesTheBrush) {
    struct Case { TRect rect; std::vector<TColor> expected; };
    // Right and Bottom are exclusive: Rect(1, 0, 3, 1) fills x 1 and 2 of row 0. The negative
    // rectangle clips to column 0, the oversized one to the single pixel (2, 1), and Right below
    // Left fills nothing.
    const Case cases[] = {
        {Rect(1, 0, 3, 1), {K, R, R, K, K, K}},
        {Rect(-5, -5, 1, 5), {R, K, K, R, K, K}},
        {Rect(2, 1, 100, 100), {K, K, K, K, K, R}},
        {Rect(2, 0, 1, 2), {K, K, K, K, K, K}},  // empty
    };
    for (const auto& c : cases) {
        TBitmap b;
        Fill(b, 3, {K, K, K, K, K, K});
        b.Canvas().Brush().Color = R;
        b.Canvas().FillRect(c.rect);
        EXPECT_EQ(Colours(b), c.expected) << c.rect.Left << "," << c.rect.Top << "," << c.rect.Right << ","
                                          << c.rect.Bottom;
    }
}

TEST(Canvas, DrawCopiesAtOwnSizeClipped) {
    TBitmap src;
    Fill(src, 2, {R, G, B, Y});
    struct Case { int32_t x, y; std::vector<TColor> expected; };
    // At (-1, -1), only source pixel (1, 1), Y, lands on (0, 0). At (2, 0), only the source's left
    // column fits. INT32_MAX places nothing, without overflowing.
    const Case cases[] = {
        {1, 1, {K, K, K, K, R, G, K, B, Y}},
        {-1, -1, {Y, K, K, K, K, K, K, K, K}},
        {2, 0, {K, K, R, K, K, B, K, K, K}},
        {INT32_MAX, 0, {K, K, K, K, K, K, K, K, K}},
    };
    for (const auto& c : cases) {
        TBitmap dst;
        Fill(dst, 3, std::vector<TColor>(9, K));
        dst.Canvas().Draw(c.x, c.y, src);
        EXPECT_EQ(Colours(dst), c.expected) << c.x << "," << c.y;
    }
}

TEST(Canvas, StretchDrawIsNearestNeighbour) {
    TBitmap src;
    Fill(src, 2, {R, G, B, Y});
    TBitmap dst;
    Fill(dst, 4, std::vector<TColor>(16, K));
    dst.Canvas().StretchDraw(Rect(0, 0, 4, 4), src);
    EXPECT_EQ(Colours(dst), (std::vector<TColor>{R, R, G, G,  //
                                                 R, R, G, G,  //
                                                 B, B, Y, Y,  //
                                                 B, B, Y, Y}));

    // Shrinking takes the source pixel at the rounded-down position.
    TBitmap big;
    Fill(big, 4, {R, G, B, Y,  //
                  K, W, K, W,  //
                  G, G, R, R,  //
                  B, B, B, B});
    TBitmap small;
    Fill(small, 2, {K, K, K, K});
    small.Canvas().StretchDraw(Rect(0, 0, 2, 2), big);
    // Destination (x, y) takes source (2x, 2y): (1, 0) reads (2, 0) B, (0, 1) reads (0, 2) G, and
    // (1, 1) reads (2, 2) R.
    EXPECT_EQ(Colours(small), (std::vector<TColor>{R, B, G, R}));

    // Extreme rectangles: no overflow; (0, 0) lies just past the middle of
    // the destination, so it takes the source's bottom-right pixel.
    TBitmap far;
    Fill(far, 2, {K, K, K, K});
    far.Canvas().StretchDraw(Rect(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX), src);
    EXPECT_EQ(Colours(far), (std::vector<TColor>{Y, Y, Y, Y}));
    Fill(far, 2, {K, K, K, K});
    // With the same rounded-down mapping, destination (1, 1) maps to source x -2^31 + (2^32 - 1) /
    // 2 = -1, still outside. Every target pixel therefore stays black.
    far.Canvas().CopyRect(Rect(0, 0, 2, 2), src.Canvas(), Rect(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX));
    EXPECT_EQ(Colours(far), (std::vector<TColor>{K, K, K, K}));
}

TEST(Canvas, CopyRectBetweenFormatsAndOntoItself) {
    // An indexed source onto a 24-bit target keeps the colours.
    TBitmap indexed;
    indexed.SetPixelFormat(TPixelFormat::pf4bit);
    indexed.SetSize(2, 1);
    indexed.Canvas().SetPixels(0, 0, RGBColor(0, 128, 0));
    indexed.Canvas().SetPixels(1, 0, RGBColor(255, 0, 255));
    TBitmap direct;
    Fill(direct, 3, {K, K, K});
    // Both colours are entries of the 4-bit default palette, so the indexed source holds them
    // exactly, and the copy reproduces them at x 1 and 2.
    direct.Canvas().CopyRect(Rect(1, 0, 3, 1), indexed.Canvas(), Rect(0, 0, 2, 1));
    EXPECT_EQ(Colours(direct), (std::vector<TColor>{K, RGBColor(0, 128, 0), RGBColor(255, 0, 255)}));

    // Overlapping copy within one bitmap reads the picture as it was.
    TBitmap self;
    Fill(self, 3, {R, G, B});
    // Copying pixel by pixel in place would turn G into R before reading it, giving R, R, R.
    self.Canvas().CopyRect(Rect(1, 0, 3, 1), self.Canvas(), Rect(0, 0, 2, 1));
    EXPECT_EQ(Colours(self), (std::vector<TColor>{R, R, G}));

    // Source points outside the source leave the target as it was.
    TBitmap part;
    Fill(part, 3, {K, K, K});
    // Source x 3 lies past the 3-wide source, so target pixel 2 keeps its black.
    part.Canvas().CopyRect(Rect(0, 0, 3, 1), direct.Canvas(), Rect(1, 0, 4, 1));
    EXPECT_EQ(Colours(part), (std::vector<TColor>{RGBColor(0, 128, 0), RGBColor(255, 0, 255), K}));
}

TEST(Canvas, MaskedCopyKeepsTheDestinationUnderSetBits) {
    TBitmap src;
    Fill(src, 2, {R, G, B, Y});
    struct Case { const char* mask; TRect dest; int32_t w; std::vector<TColor> expected; };
    // A set bit keeps the white destination and a clear bit copies the source pixel.
    const Case cases[] = {
        {"0000", Rect(0, 0, 2, 2), 2, {R, G, B, Y}},
        {"1111", Rect(0, 0, 2, 2), 2, {W, W, W, W}},
        {"1001", Rect(0, 0, 2, 2), 2, {W, G, B, W}},
        // stretched: each mask bit covers the 2 x 2 block of its source pixel
        {"0110", Rect(0, 0, 4, 4), 4, {R, R, W, W, R, R, W, W, W, W, Y, Y, W, W, Y, Y}},
        // a mask smaller than the source: pixels beyond it are copied
        {"1", Rect(0, 0, 2, 2), 2, {W, G, B, Y}},
    };
    for (const auto& c : cases) {
        TBitmap mask;
        // A one-character mask is 1 x 1; every other mask here is 2 x 2.
        Mask(mask, std::strlen(c.mask) == 1 ? 1 : 2, c.mask);
        TBitmap dst;
        dst.SetSize(c.w, c.w);
        dst.Canvas().Brush().Color = W;
        dst.Canvas().FillRect(Rect(0, 0, c.w, c.w));
        dst.Canvas().MaskedCopyRect(c.dest, src.Canvas(), Rect(0, 0, 2, 2), mask);
        EXPECT_EQ(Colours(dst), c.expected) << c.mask;
    }
    // A default bitmap is 24-bit, not 1-bit, so it is refused as a mask.
    TBitmap notMono;
    TBitmap dst;
    dst.SetSize(1, 1);
    EXPECT_THROW(dst.Canvas().MaskedCopyRect(Rect(0, 0, 1, 1), src.Canvas(), Rect(0, 0, 1, 1), notMono),
                 EInvalidGraphic);
}

TEST(Canvas, ChangesAreNotified) {
    TBitmap b;
    int changes = 0;
    // The four notifications come from SetSize, the in-range SetPixels, FillRect and
    // SetPixelFormat. The handler receives the bitmap itself.
    b.OnChange = [&](TBitmap& sender) {
        EXPECT_EQ(&sender, &b);
        ++changes;
    };
    b.SetSize(2, 2);
    b.Canvas().SetPixels(0, 0, R);
    b.Canvas().SetPixels(5, 5, R);  // outside: no change
    b.Canvas().FillRect(Rect(0, 0, 1, 1));
    b.SetPixelFormat(TPixelFormat::pf8bit);
    EXPECT_EQ(changes, 4);
}
