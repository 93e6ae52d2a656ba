/*
 * Checks the BMP header parser on fixtures built in memory. It checks the mask helpers, the
 * successful reading of the 12-, 40- and 124-byte header kinds, and a table of malformed files.
 * Each malformed file must raise either EBMPError with a message or, when the bytes end inside the
 * headers, EReadError.
 */
#include <gtest/gtest.h>

#include <functional>

#include "media/BMPHeaders.h"
#include "tests/media/BMPFixture.h"

using namespace qv;
using qv::test::BuildBMP;
using qv::test::TBMPFixture;

// MaskWidth counts a mask's run of set bits and MaskShift gives the position of its lowest one;
// 0x07E0 is six ones starting at bit 5.
TEST(BMPHeaders, MaskWidthAndShift) {
    EXPECT_EQ(MaskWidth(0), 0);
    EXPECT_EQ(MaskWidth(0xF800), 5);
    EXPECT_EQ(MaskWidth(0x07E0), 6);
    EXPECT_EQ(MaskWidth(0xFFFFFFFFu), 32);
    EXPECT_EQ(MaskShift(0x07E0), 5);
    EXPECT_EQ(MaskShift(0x80000000u), 31);
    // 0x0F0F has two separate runs of bits, so it is not a valid channel mask.
    EXPECT_THROW(MaskWidth(0x0F0F), EBMPError);
}

TEST(BMPHeaders, ReadsEachSupportedHeaderKind) {
    // 40-byte header: colour table limited by biClrUsed; the rest stays zero.
    TBMPFixture f;
    f.BitCount = 8;
    f.ClrUsed = 2;
    f.Colors = {{1, 2, 3, 0}, {4, 5, 6, 0}};
    // One 8-bit pixel plus three bytes of padding makes the single 4-byte row.
    f.Pixels = {0, 1, 0, 0};
    std::vector<uint8_t> bytes = BuildBMP(f);
    TByteReader r(bytes);
    TBMPFileHeaders h = ReadBMPHeaders(r, bytes.size());
    EXPECT_EQ(h.HeaderSize, 40u);
    EXPECT_EQ(h.ColorCount, 2u);
    EXPECT_EQ(h.Info.Colors[1], (TRGBQuad{4, 5, 6, 0}));
    // Slot 2 lies past the two entries that biClrUsed allows, so it must still be the default
    // value.
    EXPECT_EQ(h.Info.Colors[2], TRGBQuad{});

    // Core header: 3-byte entries, unsigned 16-bit sizes.
    f = {};
    f.HeaderSize = 12;
    f.BitCount = 1;
    // 40000 fits in 16 unsigned bits but not in 16 signed ones, so this value shows the core sizes
    // are read as unsigned.
    f.Width = 40000;
    f.Height = 2;
    f.Colors = {{9, 8, 7, 0}, {1, 1, 1, 0}};
    // No pixel bytes are built; the headers alone must parse.
    bytes = BuildBMP(f);
    TByteReader core(bytes);
    h = ReadBMPHeaders(core, bytes.size());
    EXPECT_EQ(h.Info.Header.biWidth, 40000);
    EXPECT_EQ(h.Info.Header.biBitCount, 1);
    EXPECT_EQ(h.ColorCount, 2u);
    EXPECT_EQ(h.Info.Colors[0], (TRGBQuad{9, 8, 7, 0}));

    // V5 header: masks from the header, alpha kept; colour slots hold RGB masks.
    f = {};
    f.HeaderSize = 124;
    f.BitCount = 32;
    f.Compression = BI_BITFIELDS;
    f.Masks = {0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000};
    f.Pixels = {1, 2, 3, 4};
    bytes = BuildBMP(f);
    TByteReader v5(bytes);
    h = ReadBMPHeaders(v5, bytes.size());
    EXPECT_EQ(h.Masks.Red, 0xFFu);
    EXPECT_EQ(h.Masks.Alpha, 0xFF000000u);
    // Slots 0 and 2 hold the red and blue masks, 0xFF and 0xFF0000.
    EXPECT_EQ(SlotMask(h.Info.Colors[0]), 0xFFu);
    EXPECT_EQ(SlotMask(h.Info.Colors[2]), 0xFF0000u);
}

namespace {

// One entry of the rejection table: a change applied to the default fixture and the exception it
// must cause.
struct TRejectCase {
    const char* Name;
    std::function<void(TBMPFixture&)> Change;
    bool ShortRead;            // EReadError (file ends inside its headers) instead of EBMPError
    size_t Truncate = 0;       // keep only this many bytes when non-zero
};

}  // namespace

TEST(BMPHeaders, RejectsImplausibleOrUnsupportedHeaders) {
    // With the default fixture (40-byte header, one 24-bit pixel, 4 pixel bytes) the file is 14 +
    // 40 + 4 = 58 bytes, so offset 59 is past the end. Truncating to 10 or 40 bytes cuts into the
    // 14-byte file header or the 40-byte information header. 0xFC00 and 0x07E0 share bit 10, and
    // 0x0500 sets bits 8 and 10 with a gap between them. Under "masks missing" the file ends after
    // one of the three masks. Under "colour table cut short" an 8-bit file with biClrUsed 0 asks
    // for 256 four-byte entries, but only 12 bytes follow.
    const TRejectCase cases[] = {
        {"56-byte header", [](TBMPFixture& f) { f.HeaderSize = 56; }, false},
        {"64-byte OS/2 2.x header", [](TBMPFixture& f) { f.HeaderSize = 64; }, false},
        {"2-bit pixels", [](TBMPFixture& f) { f.BitCount = 2; }, false},
        {"64-bit pixels", [](TBMPFixture& f) { f.BitCount = 64; }, false},
        {"embedded JPEG", [](TBMPFixture& f) { f.Compression = 4; }, false},
        {"RLE8 at 4 bits", [](TBMPFixture& f) { f.BitCount = 4; f.Compression = BI_RLE8; }, false},
        {"RLE4 at 8 bits", [](TBMPFixture& f) { f.BitCount = 8; f.Compression = BI_RLE4; }, false},
        {"bit fields at 24 bits", [](TBMPFixture& f) { f.Compression = BI_BITFIELDS; f.Masks = {4, 2, 1}; }, false},
        {"zero width", [](TBMPFixture& f) { f.Width = 0; }, false},
        {"negative width", [](TBMPFixture& f) { f.Width = -5; }, false},
        {"zero height", [](TBMPFixture& f) { f.Height = 0; }, false},
        {"smallest height", [](TBMPFixture& f) { f.Height = INT32_MIN; }, false},
        {"top-down RLE", [](TBMPFixture& f) { f.BitCount = 8; f.Compression = BI_RLE8; f.Height = -1; }, false},
        {"above the pixel cap", [](TBMPFixture& f) { f.Width = 1 << 16; f.Height = (1 << 12) + 1; }, false},
        {"pixel offset past the end", [](TBMPFixture& f) { f.Offset = 59; }, false},
        {"zero mask", [](TBMPFixture& f) { f.BitCount = 16; f.Compression = BI_BITFIELDS; f.Masks = {0xF800, 0, 0x1F}; }, false},
        {"overlapping masks", [](TBMPFixture& f) { f.BitCount = 16; f.Compression = BI_BITFIELDS; f.Masks = {0xFC00, 0x07E0, 0x1F}; }, false},
        {"mask with a gap", [](TBMPFixture& f) { f.BitCount = 16; f.Compression = BI_BITFIELDS; f.Masks = {0xF000, 0x0500, 0x1F}; }, false},
        {"mask outside 16 bits", [](TBMPFixture& f) { f.BitCount = 16; f.Compression = BI_BITFIELDS; f.Masks = {0x1F0000, 0x3E0, 0x1F}; }, false},
        {"file shorter than its file header", [](TBMPFixture&) {}, true, 10},
        {"file shorter than its information header", [](TBMPFixture&) {}, true, 40},
        {"masks missing", [](TBMPFixture& f) { f.BitCount = 16; f.Compression = BI_BITFIELDS; f.Masks = {0x7C00}; f.Pixels.clear(); }, true},
        // An offset inside the headers cannot bound the table: 256 entries asked for.
        {"colour table cut short", [](TBMPFixture& f) { f.BitCount = 8; f.Colors.assign(3, TRGBQuad{}); f.Offset = 20; }, true},
    };
    // Every case starts from a default 1×1 picture whose one row is the given 4 bytes.
    for (const TRejectCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TBMPFixture f;
        f.Pixels = {1, 2, 3, 0};
        c.Change(f);
        std::vector<uint8_t> bytes = BuildBMP(f);
        // Truncate is zero unless set, so most cases keep the whole file.
        if (c.Truncate) bytes.resize(c.Truncate);
        TByteReader r(bytes);
        if (c.ShortRead) {
            EXPECT_THROW(ReadBMPHeaders(r, bytes.size()), EReadError);
        } else {
            // Only EBMPError is caught here, so an EReadError or any other exception from a
            // rejected header escapes and fails the test.
            try {
                ReadBMPHeaders(r, bytes.size());
                ADD_FAILURE() << "accepted";
            } catch (const EBMPError& e) {
                // Beyond the exception type, each rejection must carry a readable reason.
                EXPECT_FALSE(e.Message().empty());
            }
        }
    }
}
