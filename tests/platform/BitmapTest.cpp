/*
 * Tests TBitmap's in-memory behaviour (size limits, row padding, format conversion, palette
 * ownership, copying, scan-line order) and its BMP reading and writing. PatternBitmap builds
 * bitmaps whose neighbouring pixels differ. Colours reads every pixel back through the canvas, so
 * before and after states can be compared. Saved and LoadBytes move bitmaps through memory
 * streams, and scratch files cover the file path. Loading tests check exact byte layouts, round
 * trips in all five formats, rejected headers that leave the target bitmap untouched, and sample
 * files under the test-data directory guarded by QV_REQUIRE_TESTDATA.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>


#include "platform/Bitmap.h"
#include "platform/Exceptions.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/TestData.h"

using namespace qv;
using qv::test::TScratchDir;

namespace {

// The five formats that the round-trip and resize tests loop over.
const TPixelFormat AllFormats[] = {TPixelFormat::pf1bit, TPixelFormat::pf4bit, TPixelFormat::pf8bit,
                                   TPixelFormat::pf24bit, TPixelFormat::pf32bit};

// A palette of 2^bits distinct colours.
std::unique_ptr<TPalette> DistinctPalette(int bits) {
    // Red is i and green is 255 - i, so entries differ for every i below 256. Blue is i * 7 + 1
    // truncated to a byte.
    std::vector<TColor> colors;
    for (int i = 0; i < (1 << bits); ++i)
        colors.push_back(RGBColor(uint8_t(i), uint8_t(255 - i), uint8_t(i * 7 + 1)));
    return MakePalette(colors);
}

// A bitmap whose pixels all differ from their neighbours: palette colours
// for indexed formats, a colour ramp for direct ones.
std::unique_ptr<TBitmap> PatternBitmap(TPixelFormat format, int32_t w, int32_t h) {
    auto b = std::make_unique<TBitmap>();
    b->SetPixelFormat(format);
    b->SetSize(w, h);
    const int bits = BitsPerPixel(format);
    if (IsIndexed(format)) b->SetPalette(DistinctPalette(bits));
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            // Indexed pixels take index (x * 7 + y * 3 + 1) mod 2^bits. Steps of 7 in x and 3 in y
            // are odd, so even 1-bit neighbours alternate. Direct pixels wrap each channel to a
            // byte; for example, (2, 1) gives RGB(81, 62, 29).
            const TColor c = IsIndexed(format) ? b->TableColor((x * 7 + y * 3 + 1) % (1 << bits))
                                               : RGBColor(uint8_t(x * 40 + 1), uint8_t(y * 60 + 2), uint8_t(x * y * 13 + 3));
            b->Canvas().SetPixels(x, y, c);
        }
    return b;
}

// Pixels are listed row-major from the top row, so pixel (x, y) sits at y * Width + x. For
// example, before[9 + 2] is pixel (2, 1) of a 9-wide bitmap.
std::vector<TColor> Colours(const TBitmap& b) {
    std::vector<TColor> out;
    for (int32_t y = 0; y < b.Height(); ++y)
        for (int32_t x = 0; x < b.Width(); ++x) out.push_back(b.Canvas().Pixels(x, y));
    return out;
}

// Returns the whole memory stream, so the bytes are exactly what SaveToStream wrote.
std::vector<uint8_t> Saved(const TBitmap& b) {
    TMemoryStream s;
    b.SaveToStream(s);
    return s.Bytes();
}

void LoadBytes(TBitmap& b, const std::vector<uint8_t>& bytes) {
    TBytesStream s(bytes.data(), int64_t(bytes.size()));
    b.LoadFromStream(s);
}

// Overwrites four bytes at offset at with x, least significant byte first; the vector must already
// hold at + 4 bytes. For example, uint32_t(-2) becomes FE FF FF FF.
void Put32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
    for (int i = 0; i < 4; ++i) v[at + i] = uint8_t(x >> (8 * i));
}

}  // namespace

TEST(Bitmap, NewBitmapIsEmpty24Bit) {
    TBitmap b;
    EXPECT_EQ(b.Width(), 0);
    EXPECT_EQ(b.Height(), 0);
    EXPECT_TRUE(b.Empty());
    EXPECT_EQ(b.PixelFormat(), TPixelFormat::pf24bit);
    EXPECT_EQ(b.Palette(), nullptr);
}

TEST(Bitmap, RowBytesArePaddedToFourBytes) {
    struct Case { TPixelFormat format; int32_t width; int32_t expected; };
    // Each row takes width * bits / 8 bytes, rounded up, then padded to a multiple of 4. A 33-wide
    // 1-bit row needs 5 bytes, which pads to 8. A 3-wide 24-bit row needs 9 bytes, which pads to
    // 12. A 3-wide 32-bit row needs exactly 12. Width 0 gives 0.
    const Case cases[] = {{TPixelFormat::pf1bit, 1, 4},   {TPixelFormat::pf1bit, 33, 8},
                          {TPixelFormat::pf4bit, 9, 8},   {TPixelFormat::pf8bit, 5, 8},
                          {TPixelFormat::pf24bit, 3, 12}, {TPixelFormat::pf32bit, 3, 12},
                          {TPixelFormat::pf24bit, 0, 0}};
    for (const auto& c : cases) {
        TBitmap b;
        b.SetPixelFormat(c.format);
        b.SetSize(c.width, 2);
        EXPECT_EQ(b.RowBytes(), c.expected) << BitsPerPixel(c.format) << " bits, width " << c.width;
    }
}

TEST(Bitmap, SetSizeKeepsCommonAreaAndFillsWhite) {
    struct Size { int32_t w, h; };
    const Size sizes[] = {{27, 3}, {10, 1}, {3, 4}};
    for (TPixelFormat f : AllFormats)
        for (const auto& s : sizes) {
            auto b = PatternBitmap(f, 19, 2);
            const auto before = Colours(*b);
            // In an indexed bitmap the filled pixels read as the palette entry nearest white,
            // which need not be exact white; direct formats read clWhite.
            const TColor white = IsIndexed(f) ? b->TableColor(b->Palette()->NearestIndex(clWhite)) : clWhite;
            b->SetSize(s.w, s.h);
            ASSERT_EQ(b->Width(), s.w);
            ASSERT_EQ(b->Height(), s.h);
            for (int32_t y = 0; y < s.h; ++y)
                for (int32_t x = 0; x < s.w; ++x)
                    ASSERT_EQ(b->Canvas().Pixels(x, y), x < 19 && y < 2 ? before[size_t(y * 19 + x)] : white)
                        << BitsPerPixel(f) << " bits, " << s.w << " x " << s.h << " at " << x << "," << y;
        }
    TBitmap fresh;
    fresh.SetPixelFormat(TPixelFormat::pf8bit);
    fresh.SetSize(1, 1);
    EXPECT_EQ(fresh.Canvas().Pixels(0, 0), clWhite);  // white is in the default cube
}

TEST(Bitmap, SizeLimitsRaiseBeforeAnythingChanges) {
    struct Case { int32_t w, h; const char* message; };
    // 16385 x 16384 is 2^28 + 16384 pixels, just over the 268435456 cap. The zero-width case shows
    // a height alone over 2^28 is still refused, even though the product is 0.
    const Case cases[] = {{-1, 5, "Invalid bitmap size"},
                          {5, -1, "Invalid bitmap size"},
                          {16385, 16384, "exceeds the limit of 268435456 pixels"},
                          {INT32_MAX, 1, "exceeds the limit"},
                          {0, (1 << 28) + 1, "exceeds the limit"}};
    for (const auto& c : cases) {
        TBitmap b;
        b.SetSize(2, 2);
        try {
            b.SetSize(c.w, c.h);
            ADD_FAILURE() << c.w << " x " << c.h << " accepted";
        } catch (const EInvalidGraphic& e) {
            EXPECT_NE(e.Message().find(c.message), std::string::npos) << e.Message();
        }
        // The bitmap is still 2 x 2 after each refusal, so the checks run before any state
        // changes.
        EXPECT_EQ(b.Width(), 2);
        EXPECT_EQ(b.Height(), 2);
    }
    TBitmap atCap;
    atCap.SetPixelFormat(TPixelFormat::pf1bit);
    // 2^14 x 2^14 is exactly 2^28 pixels, the largest accepted count. At 1 bit the rows are 2048
    // bytes each, so the test stays at 32 MiB.
    EXPECT_NO_THROW(atCap.SetSize(1 << 14, 1 << 14));  // exactly 2^28 pixels
    EXPECT_EQ(atCap.Canvas().Pixels((1 << 14) - 1, (1 << 14) - 1), clWhite);
}

TEST(Bitmap, To24BitKeepsEveryColour) {
    const TPixelFormat sources[] = {TPixelFormat::pf1bit, TPixelFormat::pf4bit, TPixelFormat::pf8bit,
                                    TPixelFormat::pf32bit};
    for (TPixelFormat f : sources) {
        auto b = PatternBitmap(f, 7, 3);
        const auto before = Colours(*b);
        const TPalette* palette = b->Palette();
        // Widening to 24 bits must keep every colour and also keep the same palette object,
        // although 24-bit pixels never look it up.
        b->SetPixelFormat(TPixelFormat::pf24bit);
        EXPECT_EQ(b->PixelFormat(), TPixelFormat::pf24bit);
        EXPECT_EQ(b->Width(), 7);
        EXPECT_EQ(b->Height(), 3);
        EXPECT_EQ(Colours(*b), before) << "from " << BitsPerPixel(f) << " bits";
        EXPECT_EQ(b->Palette(), palette) << "palette kept";
    }
    auto b = PatternBitmap(TPixelFormat::pf24bit, 5, 2);
    const auto before = Colours(*b);
    b->SetPixelFormat(TPixelFormat::pf32bit);
    EXPECT_EQ(Colours(*b), before);
}

TEST(Bitmap, LargerIndexedDepthKeepsIndicesAndPalette) {
    struct Case { TPixelFormat from, to; };
    const Case cases[] = {{TPixelFormat::pf1bit, TPixelFormat::pf4bit},
                          {TPixelFormat::pf1bit, TPixelFormat::pf8bit},
                          {TPixelFormat::pf4bit, TPixelFormat::pf8bit}};
    for (const auto& c : cases) {
        auto b = PatternBitmap(c.from, 9, 2);
        const auto before = Colours(*b);
        const TPalette* palette = b->Palette();
        b->SetPixelFormat(c.to);
        EXPECT_EQ(Colours(*b), before);
        EXPECT_EQ(b->Palette(), palette);
        // index of pixel (2, 1) as stored in the 8- or 4-bit row
        const uint8_t* row = b->ScanLine(1);
        // In an 8-bit row, pixel 2 is byte 2. In a 4-bit row, pixels 2 and 3 share byte 1, and
        // pixel 2 is the high nibble. The stored index must look up the pixel's old colour, which
        // shows indices are copied rather than re-matched.
        const int index = c.to == TPixelFormat::pf8bit ? row[2] : row[1] >> 4;
        EXPECT_EQ(b->TableColor(index), before[size_t(9 + 2)]);
    }
}

TEST(Bitmap, ToIndexedTakesTheNearestPaletteEntry) {
    struct Case { TColor color; TPixelFormat to; TColor expected; };
    // With no palette set, the conversion picks the nearest entry of a default palette for the
    // depth. The expectations require 8 bits to hold RGB(51, 102, 153) exactly, 4 bits to offer
    // pure red and mid grey 128, and 1 bit to split greys 100 and 160 to black and white.
    const Case cases[] = {
        {RGBColor(51, 102, 153), TPixelFormat::pf8bit, RGBColor(51, 102, 153)},  // in the default cube
        {RGBColor(60, 95, 160), TPixelFormat::pf8bit, RGBColor(51, 102, 153)},
        {RGBColor(200, 10, 10), TPixelFormat::pf4bit, RGBColor(255, 0, 0)},
        {RGBColor(100, 100, 100), TPixelFormat::pf4bit, RGBColor(128, 128, 128)},
        {RGBColor(100, 100, 100), TPixelFormat::pf1bit, clBlack},
        {RGBColor(160, 160, 160), TPixelFormat::pf1bit, clWhite},
    };
    for (const auto& c : cases) {
        TBitmap b;
        b.SetSize(1, 1);
        b.Canvas().SetPixels(0, 0, c.color);
        b.SetPixelFormat(c.to);
        EXPECT_EQ(b.Canvas().Pixels(0, 0), c.expected) << std::hex << c.color;
        ASSERT_NE(b.Palette(), nullptr);
    }
    // A palette the bitmap already has is used; an 8-bit one going to 1 bit
    // offers its first two entries.
    TBitmap b;
    b.SetPixelFormat(TPixelFormat::pf8bit);
    b.SetPalette(MakePalette({RGBColor(10, 10, 10), RGBColor(90, 90, 90), RGBColor(200, 200, 200)}));
    b.SetSize(2, 1);
    b.Canvas().SetPixels(0, 0, RGBColor(200, 200, 200));
    b.Canvas().SetPixels(1, 0, RGBColor(10, 10, 10));
    // Of the offered entries (10, 10, 10) and (90, 90, 90), grey 200 lies nearer 90, while grey 10
    // matches exactly.
    b.SetPixelFormat(TPixelFormat::pf1bit);
    EXPECT_EQ(b.Canvas().Pixels(0, 0), RGBColor(90, 90, 90));
    EXPECT_EQ(b.Canvas().Pixels(1, 0), RGBColor(10, 10, 10));
}

TEST(Bitmap, PaletteIsOwnedAndDrivesIndexedColours) {
    TBitmap b;
    b.SetPixelFormat(TPixelFormat::pf8bit);
    b.SetSize(2, 1);
    b.SetPalette(MakePalette({clBlack, RGBColor(1, 2, 3)}));
    b.ScanLine(0)[0] = 1;
    b.ScanLine(0)[1] = 7;  // beyond the palette: black
    EXPECT_EQ(b.Canvas().Pixels(0, 0), RGBColor(1, 2, 3));
    EXPECT_EQ(b.Canvas().Pixels(1, 0), clBlack);

    // SetPalette takes ownership of the given object, and Palette then returns that same pointer.
    // Indices stay as they were, so pixel 0 still holds index 1 and now reads the new entry 1.
    auto given = MakePalette({clBlack, RGBColor(9, 8, 7)}, PC_NOCOLLAPSE);
    const TPalette* handle = given.get();
    b.SetPalette(std::move(given));
    EXPECT_EQ(b.Palette(), handle);
    EXPECT_EQ(b.Canvas().Pixels(0, 0), RGBColor(9, 8, 7));  // index kept, new colour

    // ReleasePalette hands back the owned object and leaves a different palette with the same
    // entries, so pixel reads do not change.
    auto released = b.ReleasePalette();
    EXPECT_EQ(released.get(), handle);
    ASSERT_NE(b.Palette(), nullptr);
    EXPECT_NE(b.Palette(), handle);
    EXPECT_EQ(b.Canvas().Pixels(0, 0), RGBColor(9, 8, 7));

    b.SetPalette(nullptr);  // the default 8-bit palette: entry 1 is (0, 0, 51)
    EXPECT_EQ(b.Canvas().Pixels(0, 0), RGBColor(0, 0, 51));
}

// Assign copies pixels, format and a separate palette with equal entries. Writing index 200 into
// the copy must leave the original's pixel as it was.
TEST(Bitmap, AssignMakesAnIndependentCopy) {
    auto a = PatternBitmap(TPixelFormat::pf8bit, 4, 3);
    TBitmap b;
    b.Assign(*a);
    EXPECT_EQ(Colours(b), Colours(*a));
    EXPECT_EQ(b.PixelFormat(), TPixelFormat::pf8bit);
    ASSERT_NE(b.Palette(), nullptr);
    EXPECT_NE(b.Palette(), a->Palette());
    EXPECT_TRUE(b.Palette()->SameEntries(*a->Palette()));
    const TColor before = a->Canvas().Pixels(0, 0);
    b.Canvas().SetPixels(0, 0, b.TableColor(200));
    EXPECT_EQ(a->Canvas().Pixels(0, 0), before);
}

// Row 0 is the top row, and a 24-bit pixel is stored blue, green, red, so pixel 1 fills bytes 3 to
// 5. Rows outside 0 to Height - 1 throw EInvalidGraphic.
TEST(Bitmap, ScanLineRowZeroIsTheTopRow) {
    TBitmap b;
    b.SetSize(2, 2);
    b.Canvas().SetPixels(1, 0, RGBColor(10, 20, 30));
    const uint8_t* top = b.ScanLine(0);
    EXPECT_EQ(top[3], 30);  // blue, green, red
    EXPECT_EQ(top[4], 20);
    EXPECT_EQ(top[5], 10);
    b.ScanLine(1)[0] = 0x40;
    b.ScanLine(1)[1] = 0x50;
    b.ScanLine(1)[2] = 0x60;
    EXPECT_EQ(b.Canvas().Pixels(0, 1), RGBColor(0x60, 0x50, 0x40));
    EXPECT_THROW(b.ScanLine(2), EInvalidGraphic);
    EXPECT_THROW(b.ScanLine(-1), EInvalidGraphic);
}

// The sizes cover one pixel, an odd width that needs padding, and a 33-pixel 1-bit row that
// crosses a byte boundary. The file and stream copies must match the original in size, format,
// colours, palette entries and raw row bytes, padding included.
TEST(BitmapFile, SaveAndLoadKeepEveryPixel) {
    struct Size { int32_t w, h; };
    const Size sizes[] = {{1, 1}, {5, 3}, {33, 2}};
    TScratchDir dir("bitmap");
    for (TPixelFormat f : AllFormats)
        for (const auto& s : sizes) {
            SCOPED_TRACE(std::to_string(BitsPerPixel(f)) + " bits, " + std::to_string(s.w) + " x " +
                         std::to_string(s.h));
            auto b = PatternBitmap(f, s.w, s.h);
            // Byte 3 of pixel 0 is the fourth byte, so the memcmp below fails unless the loader
            // keeps it.
            if (f == TPixelFormat::pf32bit) b->ScanLine(0)[3] = 0x7F;  // fourth byte kept
            const std::string path = dir.Path("roundtrip.bmp");
            b->SaveToFile(path);
            TBitmap fromFile;
            fromFile.LoadFromFile(path);
            std::remove(path.c_str());
            TBitmap fromStream;
            LoadBytes(fromStream, Saved(*b));
            for (const TBitmap* loaded : {&fromFile, &fromStream}) {
                EXPECT_EQ(loaded->Width(), s.w);
                EXPECT_EQ(loaded->Height(), s.h);
                EXPECT_EQ(loaded->PixelFormat(), f);
                EXPECT_EQ(Colours(*loaded), Colours(*b));
                for (int32_t y = 0; y < s.h; ++y)
                    EXPECT_EQ(0, std::memcmp(loaded->ScanLine(y), b->ScanLine(y), size_t(b->RowBytes())));
                if (IsIndexed(f)) {
                    ASSERT_NE(loaded->Palette(), nullptr);
                    EXPECT_TRUE(loaded->Palette()->SameEntries(*b->Palette()));
                }
            }
        }
}

TEST(BitmapFile, Exact24BitFile) {
    TBitmap b;
    b.SetSize(2, 2);
    b.Canvas().SetPixels(0, 0, RGBColor(255, 0, 0));
    b.Canvas().SetPixels(1, 0, RGBColor(0, 255, 0));
    b.Canvas().SetPixels(0, 1, RGBColor(0, 0, 255));
    b.Canvas().SetPixels(1, 1, RGBColor(1, 2, 3));
    // Each 2-pixel 24-bit row is 6 bytes padded to 8, so the image is 16 bytes and the file is 54
    // + 16 = 70 bytes. Rows are written bottom first, and each pixel is blue, green, red.
    const std::vector<uint8_t> expected = {
        'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,  // file header
        40, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0, 16, 0, 0, 0,
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // info header
        0xFF, 0, 0, 3, 2, 1, 0, 0,                       // bottom row: blue, (1,2,3)
        0, 0, 0xFF, 0, 0xFF, 0, 0, 0};                   // top row: red, green
    EXPECT_EQ(Saved(b), expected);
}

TEST(BitmapFile, Exact1BitFile) {
    TBitmap b;
    b.SetPixelFormat(TPixelFormat::pf1bit);
    b.SetSize(3, 1);
    b.Canvas().SetPixels(0, 0, clWhite);
    b.Canvas().SetPixels(1, 0, clBlack);
    b.Canvas().SetPixels(2, 0, clWhite);
    // The 3-pixel row takes 1 byte padded to 4. The two-entry colour table adds 8 bytes, so pixels
    // start at 14 + 40 + 8 = 62 and the file is 66 bytes, with a colour count of 2. White, black,
    // white are indices 1 0 1, which packs to 0xA0.
    const std::vector<uint8_t> expected = {
        'B', 'M', 66, 0, 0, 0, 0, 0, 0, 0, 62, 0, 0, 0,
        40, 0, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 4, 0, 0, 0,
        0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0,
        0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0,  // colour table: black, white
        0xA0, 0, 0, 0};                   // pixels 1 0 1, most significant bit first
    EXPECT_EQ(Saved(b), expected);
}

TEST(BitmapFile, ReadsTopDownFilesAndShortColourTables) {
    auto b = PatternBitmap(TPixelFormat::pf24bit, 3, 2);
    std::vector<uint8_t> bytes = Saved(*b);
    // Negative height, rows swapped.
    Put32(bytes, 22, uint32_t(-2));
    std::vector<uint8_t> rows(bytes.begin() + 54, bytes.end());
    std::copy(rows.begin() + 12, rows.end(), bytes.begin() + 54);
    std::copy(rows.begin(), rows.begin() + 12, bytes.begin() + 66);
    TBitmap topDown;
    LoadBytes(topDown, bytes);
    EXPECT_EQ(topDown.Height(), 2);
    EXPECT_EQ(Colours(topDown), Colours(*b));

    // An 8-bit file with a 2-entry table: indices beyond it are black.
    const std::vector<uint8_t> small = {
        'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 62, 0, 0, 0,
        40, 0, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0, 1, 0, 8, 0, 0, 0, 0, 0, 4, 0, 0, 0,
        0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0,
        3, 2, 1, 0, 6, 5, 4, 0,
        1, 0, 9, 0};
    TBitmap indexed;
    LoadBytes(indexed, small);
    EXPECT_EQ(indexed.Palette()->Count(), 2);
    EXPECT_EQ(Colours(indexed), (std::vector<TColor>{RGBColor(4, 5, 6), RGBColor(1, 2, 3), clBlack}));
}

// The stream holds 3 bytes before the bitmap and 4 after it. The loader must start at the current
// position and leave the position just past the pixels.
TEST(BitmapFile, LoadsFromTheStreamPositionAndStopsAfterThePixels) {
    auto b = PatternBitmap(TPixelFormat::pf4bit, 5, 3);
    const std::vector<uint8_t> file = Saved(*b);
    TMemoryStream s;
    s.WriteBuffer("xyz", 3);
    b->SaveToStream(s);
    s.WriteBuffer("tail", 4);
    s.SetPosition(3);
    TBitmap loaded;
    loaded.LoadFromStream(s);
    EXPECT_EQ(s.Position(), int64_t(3 + file.size()));
    EXPECT_EQ(Colours(loaded), Colours(*b));
}

TEST(BitmapFile, RejectsWhatItDoesNotReadAndStaysUnchanged) {
    TBitmap source;
    source.SetPixelFormat(TPixelFormat::pf8bit);
    source.SetSize(2, 2);
    // An 8-bit 2 x 2 file has a 256-entry table of 1024 bytes and two 2-byte rows each padded to
    // 4.
    const std::vector<uint8_t> good = Saved(source);  // 54 + 1024 + 8 bytes
    ASSERT_EQ(good.size(), 1086u);

    enum Kind { Graphic, Read };
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> mutate;
        Kind kind;
        const char* message;
    };
    // Offsets used: 10 pixel offset, 14 header size, 18 width, 22 height, 26 planes, 28 bit count,
    // 30 compression, 46 colour count. Running out of bytes is an EReadError, and a value the
    // loader does not accept is an EInvalidGraphic. Offset 60 points into the 1024-byte colour
    // table, and 0x80000000 is a height whose magnitude, 2^31, is over the pixel cap.
    const Case cases[] = {
        {"empty", [](auto& v) { v.clear(); }, Read, "Unexpected end of BMP file header"},
        {"cut in the info header", [](auto& v) { v.resize(30); }, Read, "Unexpected end of BMP info header"},
        {"signature", [](auto& v) { v[1] = 'A'; }, Graphic, "no \"BM\" signature"},
        {"core header", [](auto& v) { Put32(v, 14, 12); }, Graphic, "Unsupported BMP header size 12"},
        {"V5 header", [](auto& v) { Put32(v, 14, 124); }, Graphic, "Unsupported BMP header size 124"},
        {"planes", [](auto& v) { v[26] = 2; }, Graphic, "Unsupported BMP plane count 2"},
        {"16 bits", [](auto& v) { v[28] = 16; }, Graphic, "Unsupported BMP bit depth 16"},
        {"2 bits", [](auto& v) { v[28] = 2; }, Graphic, "Unsupported BMP bit depth 2"},
        {"RLE8", [](auto& v) { v[30] = 1; }, Graphic, "Unsupported BMP compression 1"},
        {"bit fields", [](auto& v) { v[30] = 3; }, Graphic, "Unsupported BMP compression 3"},
        {"colour count", [](auto& v) { Put32(v, 46, 257); }, Graphic, "Invalid BMP colour count 257"},
        {"offset in table", [](auto& v) { Put32(v, 10, 60); }, Graphic, "Invalid BMP pixel data offset 60"},
        {"offset past end", [](auto& v) { Put32(v, 10, 0xFFFFFFFF); }, Read, "Unexpected end of BMP pixel data"},
        {"truncated pixels", [](auto& v) { v.pop_back(); }, Read, "Unexpected end of BMP pixel data"},
        {"negative width", [](auto& v) { Put32(v, 18, uint32_t(-3)); }, Graphic, "Invalid bitmap size"},
        {"huge", [](auto& v) { Put32(v, 18, 20000); Put32(v, 22, 20000); }, Graphic, "exceeds the limit"},
        {"most negative height", [](auto& v) { Put32(v, 22, 0x80000000u); }, Graphic, "exceeds the limit"},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> bytes = good;
        c.mutate(bytes);
        TBitmap b;
        // The target starts as one red 24-bit pixel, so the checks below prove a failed load
        // leaves it untouched.
        b.SetSize(1, 1);
        b.Canvas().SetPixels(0, 0, RGBColor(255, 0, 0));
        try {
            LoadBytes(b, bytes);
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const EInvalidGraphic& e) {
            EXPECT_EQ(c.kind, Graphic) << c.name << ": " << e.Message();
            EXPECT_NE(e.Message().find(c.message), std::string::npos) << c.name << ": " << e.Message();
        } catch (const EReadError& e) {
            EXPECT_EQ(c.kind, Read) << c.name << ": " << e.Message();
            EXPECT_NE(e.Message().find(c.message), std::string::npos) << c.name << ": " << e.Message();
        }
        EXPECT_EQ(b.Width(), 1) << c.name;
        EXPECT_EQ(b.PixelFormat(), TPixelFormat::pf24bit) << c.name;
        EXPECT_EQ(b.Canvas().Pixels(0, 0), RGBColor(255, 0, 0)) << c.name;
    }
}

TEST(BitmapFile, ReadsTheUncompressedFilesOfBmpSuite) {
    QV_REQUIRE_TESTDATA();
    const std::string dir = qv::test::TestDataPath("bmp/bmpsuite/");
    // Pixel colours as ImageMagick decodes them.
    struct Probe { int32_t x, y; TColor color; };
    struct Case { const char* file; TPixelFormat format; int32_t w, h; std::vector<Probe> probes; };
    const Case cases[] = {
        {"g/pal1.bmp", TPixelFormat::pf1bit, 127, 64, {{0, 0, clWhite}, {40, 20, clBlack}, {126, 63, clBlack}}},
        {"g/pal4.bmp", TPixelFormat::pf4bit, 127, 64,
         {{0, 0, RGBColor(255, 0, 0)}, {126, 0, RGBColor(255, 128, 255)}, {100, 50, RGBColor(0, 128, 0)}}},
        {"g/pal8.bmp", TPixelFormat::pf8bit, 127, 64,
         {{0, 0, RGBColor(255, 0, 0)}, {126, 0, RGBColor(153, 170, 204)}, {100, 50, RGBColor(102, 128, 102)},
          {126, 63, RGBColor(102, 85, 102)}}},
        {"g/rgb24.bmp", TPixelFormat::pf24bit, 127, 64,
         {{0, 0, RGBColor(255, 0, 0)}, {126, 0, RGBColor(159, 159, 189)}, {100, 50, RGBColor(109, 109, 113)},
          {126, 63, RGBColor(96, 96, 126)}}},
    };
    // Each reference file must load with the given format and size and with every probed pixel
    // matching.
    for (const auto& c : cases) {
        TBitmap b;
        b.LoadFromFile(dir + c.file);
        EXPECT_EQ(b.PixelFormat(), c.format) << c.file;
        EXPECT_EQ(b.Width(), c.w) << c.file;
        EXPECT_EQ(b.Height(), c.h) << c.file;
        for (const auto& p : c.probes)
            EXPECT_EQ(b.Canvas().Pixels(p.x, p.y), p.color) << c.file << " at " << p.x << "," << p.y;
    }
    // Files the suite declares to show the same picture as the first.
    const std::pair<const char*, const char*> same[] = {
        {"g/pal8.bmp", "g/pal8topdown.bmp"}, {"g/pal8.bmp", "g/pal8-0.bmp"}, {"g/pal1.bmp", "g/pal1wb.bmp"},
        {"g/rgb24.bmp", "g/rgb32.bmp"},      {"g/rgb24.bmp", "g/rgb24pal.bmp"}};
    for (const auto& [a, b] : same) {
        TBitmap x, y;
        x.LoadFromFile(dir + a);
        y.LoadFromFile(dir + b);
        EXPECT_EQ(Colours(x), Colours(y)) << a << " vs " << b;
    }
    // Each of these files must be refused with EInvalidGraphic rather than a read error or a
    // decoded picture.
    for (const char* file : {"g/pal8rle.bmp", "g/pal4rle.bmp", "g/pal8os2.bmp", "g/pal8v4.bmp", "g/pal8v5.bmp",
                             "g/rgb16.bmp", "g/rgb32bf.bmp"}) {
        TBitmap b;
        EXPECT_THROW(b.LoadFromFile(dir + file), EInvalidGraphic) << file;
    }
}

// Every .bmp in the b and q folders must either load, with its bottom-right pixel readable as a
// real colour, or raise a qv::Exception with a message. The counts require both outcomes and over
// 50 files, so a missing or emptied folder fails.
TEST(BitmapFile, BadAndQuestionableFilesLoadOrRaiseCleanly) {
    QV_REQUIRE_TESTDATA();
    int loaded = 0, refused = 0;
    for (const char* sub : {"b", "q"}) {
        for (const auto& entry : std::filesystem::directory_iterator(qv::test::TestDataPath(std::string("bmp/bmpsuite/") + sub))) {
            if (entry.path().extension() != ".bmp") continue;
            TBitmap b;
            try {
                b.LoadFromFile(entry.path().string());
                ++loaded;
                if (!b.Empty()) {
                    EXPECT_NE(b.Canvas().Pixels(b.Width() - 1, b.Height() - 1), CLR_INVALID);
                }
            } catch (const qv::Exception& e) {
                ++refused;
                EXPECT_FALSE(e.Message().empty());
            }
        }
    }
    EXPECT_GT(refused, 0);
    EXPECT_GT(loaded, 0);
    EXPECT_GT(loaded + refused, 50);
}
