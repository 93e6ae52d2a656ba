/*
 * Checks that a TBMPReader loaded from a bitmap, either directly or through a saved BMP file,
 * gives back every pixel's colour for the 1-, 4-, 8-, 24- and 32-bit formats. Fill paints a 7×3
 * bitmap, and ReaderColor decodes the reader's rows so they can be compared with the bitmap's own
 * canvas pixels.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "media/ImageReader.h"
#include "platform/Bitmap.h"
#include "platform/Canvas.h"
#include "platform/Stream.h"
#include "tests/support/ScratchDir.h"

using namespace qv;
using qv::test::TScratchDir;

namespace {

// A bitmap with a distinct colour at every pixel (indexed formats repeat
// their palette's colours).
void Fill(TBitmap& b) {
    // On a 7×3 bitmap the channels stay in range: x × 40 is at most 240, y × 70 at most 140, and x
    // × y × 9 + 5 at most 113.
    for (int32_t y = 0; y < b.Height(); ++y)
        for (int32_t x = 0; x < b.Width(); ++x)
            b.Canvas().SetPixels(x, y, RGBColor(uint8_t(x * 40), uint8_t(y * 70), uint8_t(x * y * 9 + 5)));
}

// Colour of picture pixel (x, y) as the reader holds it (top row first).
TColor ReaderColor(const TBMPReader& r, int32_t x, int32_t y) {
    // DisplayRow gives rows top first, matching the canvas coordinates.
    const uint8_t* row = r.DisplayRow(y);
    switch (r.BitCount()) {
        case 24: return RGBColor(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
        // The fourth byte of a 32-bit pixel is not compared.
        case 32: return RGBColor(row[4 * x + 2], row[4 * x + 1], row[4 * x]);
        default: {
            const int bits = r.BitCount();
            const int bit = x * bits;
            // The index is packed from the high bit down, as in 1-, 4- and 8-bit rows, and then
            // looked up in the palette.
            const int index = (row[bit / 8] >> (8 - bits - bit % 8)) & ((1 << bits) - 1);
            const auto& c = r.Palette()[size_t(index)];
            return RGBColor(c.rgbRed, c.rgbGreen, c.rgbBlue);
        }
    }
}

}  // namespace

TEST(BMPReaderFromBitmap, EveryFormatReadsBackPixelForPixel) {
    const TPixelFormat formats[] = {TPixelFormat::pf1bit, TPixelFormat::pf4bit, TPixelFormat::pf8bit,
                                    TPixelFormat::pf24bit, TPixelFormat::pf32bit};
    for (TPixelFormat format : formats) {
        TBitmap b;
        // The format is set before SetSize and Fill, so the pixels are painted in the format under
        // test.
        b.SetPixelFormat(format);
        b.SetSize(7, 3);
        Fill(b);
        TBMPReader fromBitmap;
        // This path reads the bitmap in memory and never touches a file.
        fromBitmap.LoadFromBitmap(b);

        // The same through a file, as the converter's pictures travel.
        TScratchDir dir("reader");
        const std::string name = dir.Path("picture.bmp");
        b.SaveToFile(name);
        TBMPReader fromFile;
        fromFile.LoadFromFile(name);
        // The comparisons below run after the file is removed, so they rely only on what
        // LoadFromFile read.
        std::filesystem::remove(name);

        for (const TBMPReader* r : {&fromBitmap, &fromFile}) {
            ASSERT_EQ(r->Width(), 7);
            ASSERT_EQ(r->Height(), 3);
            // The reader keeps the bitmap's bit depth; no conversion is allowed.
            EXPECT_EQ(r->BitCount(), BitsPerPixel(format));
            for (int32_t y = 0; y < 3; ++y)
                for (int32_t x = 0; x < 7; ++x)
                    EXPECT_EQ(ReaderColor(*r, x, y), b.Canvas().Pixels(x, y))
                        << "format " << BitsPerPixel(format) << " at " << x << "," << y;
        }
    }
}
