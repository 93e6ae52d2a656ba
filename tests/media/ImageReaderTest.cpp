#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "media/ImageReader.h"
#include "platform/Stream.h"
#include "tests/media/BMPFixture.h"
#include "tests/support/TestData.h"
#include "tests/support/ScratchDir.h"

using namespace qv;
using qv::test::TScratchDir;
using qv::test::BuildBMP;
using qv::test::PaddedRows;
using qv::test::TBMPFixture;

namespace {

void Load(TBMPReader& reader, const std::vector<uint8_t>& bytes) {
    TBytesStream stream(bytes.data(), int64_t(bytes.size()));
    reader.LoadFromStream(stream);
}

std::vector<uint8_t> RowBytesOf(const TBMPReader& reader, int32_t storedRow, size_t count) {
    const uint8_t* p = reader.Row(storedRow);
    return std::vector<uint8_t>(p, p + count);
}

std::vector<TRGBQuad> GreyColors(int n) {
    std::vector<TRGBQuad> colors;
    for (int i = 0; i < n; ++i) colors.push_back({uint8_t(i * 10), uint8_t(i * 10 + 1), uint8_t(i * 10 + 2), 0});
    return colors;
}

}  // namespace

TEST(BMPReader, NewReaderIsEmptyWithA40ByteHeader) {
    TBMPReader r;
    EXPECT_EQ(r.Header().biSize, 40u);
    EXPECT_EQ(r.Header().biPlanes, 1);
    EXPECT_EQ(r.Header().biWidth, 0);
    EXPECT_TRUE(r.RowTable().empty());
    EXPECT_EQ(r.Palette(), &r.Palette()[0]);
    EXPECT_THROW(r.DisplayRow(0), ERangeError);
}

TEST(BMPReader, BottomUp24BitFrameFile) {
    TBMPFixture f;
    f.Width = 3;
    f.Height = 2;
    // Stored bottom row first.
    f.Pixels = PaddedRows({{1, 2, 3, 4, 5, 6, 7, 8, 9}, {11, 12, 13, 14, 15, 16, 17, 18, 19}});
    TBMPReader r;
    Load(r, BuildBMP(f));
    EXPECT_EQ(r.RowBytes(), 12);
    EXPECT_EQ(r.RowPadding(), 3);
    EXPECT_EQ(r.RowCount(), 2);
    EXPECT_EQ(r.Height(), 2);
    EXPECT_EQ(r.Header().biHeight, 2);
    EXPECT_EQ(r.Header().biSizeImage, 24u);
    EXPECT_FALSE(r.TopDown());
    EXPECT_EQ(r.RowTable()[1], r.Bits() + 12);
    EXPECT_EQ(r.DisplayRow(0), r.RowTable()[1]);  // top row
    EXPECT_EQ(RowBytesOf(r, 1, 3), (std::vector<uint8_t>{11, 12, 13}));  // blue, green, red
    EXPECT_EQ(r.DisplayRow(1)[0], 1);
    EXPECT_THROW(r.DisplayRow(2), ERangeError);
    EXPECT_THROW(r.Row(-1), ERangeError);
}

TEST(BMPReader, SecondFileOfTheSameGeometryReusesTheBuffer) {
    TBMPFixture f;
    f.Width = 3;
    f.Height = 2;
    f.Pixels = PaddedRows({{1, 2, 3, 4, 5, 6, 7, 8, 9}, {1, 2, 3, 4, 5, 6, 7, 8, 9}});
    TBMPReader r;
    Load(r, BuildBMP(f));
    const uint8_t* bits = r.Bits();
    const std::vector<uint8_t*> rows = r.RowTable();
    f.Pixels[0] = 99;
    Load(r, BuildBMP(f));
    EXPECT_EQ(r.Bits(), bits);
    EXPECT_EQ(r.RowTable(), rows);
    EXPECT_EQ(r.Row(0)[0], 99);
}

TEST(BMPReader, TopDownFileKeepsAPositiveHeightAndRowsInOrder) {
    TBMPFixture f;
    f.BitCount = 8;
    f.Width = 2;
    f.Height = -3;
    f.Colors = GreyColors(4);
    f.Pixels = PaddedRows({{0, 0}, {1, 1}, {2, 2}});  // stored top row first
    TBMPReader r;
    Load(r, BuildBMP(f));
    EXPECT_TRUE(r.TopDown());
    EXPECT_EQ(r.Height(), 3);
    EXPECT_EQ(r.Header().biHeight, 3);
    EXPECT_EQ(r.RowCount(), 3);
    EXPECT_EQ(r.RowTable()[0][0], 0);
    for (int32_t y = 0; y < 3; ++y) EXPECT_EQ(r.DisplayRow(y)[0], y);

    // The same picture stored bottom-up reads the same from the top.
    f.Height = 3;
    f.Pixels = PaddedRows({{2, 2}, {1, 1}, {0, 0}});
    TBMPReader b;
    Load(b, BuildBMP(f));
    EXPECT_FALSE(b.TopDown());
    for (int32_t y = 0; y < 3; ++y) EXPECT_EQ(b.DisplayRow(y)[0], y);

    // Saved and read again, the storage order survives.
    TMemoryStream saved;
    r.SaveToStream(saved);
    TBMPReader again;
    Load(again, saved.Bytes());
    EXPECT_TRUE(again.TopDown());
    EXPECT_EQ(again.RowTable()[0][0], 0);
}

TEST(BMPReader, SixteenBitChannelWidthsAndMasks) {
    struct Case {
        uint32_t Compression;
        std::vector<uint32_t> Masks;
        uint8_t R, G, B;
        uint32_t RedMask, GreenMask, BlueMask;
    };
    const Case cases[] = {
        {BI_RGB, {}, 5, 5, 5, 0x7C00, 0x03E0, 0x001F},
        {BI_BITFIELDS, {0xF800, 0x07E0, 0x001F}, 5, 6, 5, 0xF800, 0x07E0, 0x001F},
    };
    for (const Case& c : cases) {
        TBMPFixture f;
        f.BitCount = 16;
        f.Width = 2;
        f.Compression = c.Compression;
        f.Masks = c.Masks;
        f.Pixels = {0x34, 0x12, 0xFF, 0xFF};
        TBMPReader r;
        Load(r, BuildBMP(f));
        EXPECT_EQ(r.RedBits(), c.R);
        EXPECT_EQ(r.GreenBits(), c.G);
        EXPECT_EQ(r.BlueBits(), c.B);
        EXPECT_EQ(SlotMask(r.Palette()[0]), c.RedMask);
        EXPECT_EQ(SlotMask(r.Palette()[1]), c.GreenMask);
        EXPECT_EQ(SlotMask(r.Palette()[2]), c.BlueMask);
        EXPECT_EQ(r.Header().biCompression, c.Compression);
        EXPECT_EQ(r.Row(0)[0], 0x34);  // standard layouts are kept as stored
        EXPECT_EQ(r.Row(0)[1], 0x12);
    }
}

TEST(BMPReader, BitFieldsInOtherPlacesAreRepackedBlueLowest) {
    struct Case {
        const char* Name;
        uint32_t HeaderSize;
        uint16_t BitCount;
        std::vector<uint32_t> Masks;
        std::vector<uint8_t> Pixel;     // one stored pixel
        std::vector<uint8_t> Expected;  // after loading
    };
    const Case cases[] = {
        // red in the low byte, blue in the third: R=0x11 G=0x22 B=0x33
        {"32-bit RGB order", 40, 32, {0x000000FF, 0x0000FF00, 0x00FF0000}, {0x11, 0x22, 0x33, 0x44}, {0x33, 0x22, 0x11, 0x00}},
        // channels in the top bytes, alpha in the low byte (V5): alpha moves to the fourth byte
        {"32-bit RGBA with alpha", 124, 32, {0xFF000000, 0x00FF0000, 0x0000FF00, 0x000000FF}, {0x80, 0x33, 0x22, 0x11}, {0x33, 0x22, 0x11, 0x80}},
        // 4-bit alpha scaled to 8 bits: 0xF -> 255
        {"32-bit with narrow alpha", 108, 32, {0x00FF0000, 0x0000FF00, 0x000000FF, 0xF0000000}, {1, 2, 3, 0xF0}, {1, 2, 3, 0xFF}},
        // 16-bit: red in the low 5 bits, blue in the high ones -> 5-5-5 standard
        {"16-bit BGR order", 40, 16, {0x001F, 0x03E0, 0x7C00}, {0x01, 0x7C}, {0x1F, 0x04}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TBMPFixture f;
        f.HeaderSize = c.HeaderSize;
        f.BitCount = c.BitCount;
        f.Compression = BI_BITFIELDS;
        f.Masks = c.Masks;
        f.Pixels = PaddedRows({c.Pixel});
        TBMPReader r;
        Load(r, BuildBMP(f));
        EXPECT_EQ(RowBytesOf(r, 0, c.Pixel.size()), c.Expected);
    }
}

TEST(BMPReader, CoreHeaderColourTableGetsFourthByte255) {
    TBMPFixture f;
    f.HeaderSize = 12;
    f.BitCount = 8;
    f.Width = 2;
    f.Colors = GreyColors(256);
    f.Pixels = {255, 7, 0, 0};
    TBMPReader r;
    Load(r, BuildBMP(f));
    EXPECT_EQ(r.BitCount(), 8);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(r.Palette()[i].rgbReserved, 255);
    EXPECT_EQ(r.Palette()[7], (TRGBQuad{70, 71, 72, 255}));
    EXPECT_EQ(r.Row(0)[0], 255);
}

TEST(BMPReader, ColourEntriesPastTheFilesTableAreBlack) {
    TBMPFixture f;
    f.BitCount = 4;
    f.ClrUsed = 2;
    f.Colors = {{1, 2, 3, 0}, {4, 5, 6, 0}};
    f.Pixels = {0x12, 0, 0, 0};
    TBMPReader r;
    Load(r, BuildBMP(f));
    EXPECT_EQ(r.Palette()[1], (TRGBQuad{4, 5, 6, 255}));
    EXPECT_EQ(r.Palette()[2], (TRGBQuad{0, 0, 0, 255}));
}

TEST(BMPReader, CountUsedColorsCompactsIndexedImages) {
    struct Case {
        const char* Name;
        uint16_t BitCount;
        int32_t Width;
        std::vector<std::vector<uint8_t>> Rows;  // stored rows
        uint32_t Count;
        std::vector<int> OldEntries;             // entry k afterwards holds old colour OldEntries[k]
        std::vector<std::vector<uint8_t>> After;
    };
    const Case cases[] = {
        {"8-bit using 5 and 9", 8, 3, {{5, 9, 5}, {9, 9, 5}}, 2, {5, 9}, {{0, 1, 0}, {1, 1, 0}}},
        // padding bits are not pixels: width 3 leaves five low bits set to 1
        {"1-bit all ones", 1, 3, {{0xFF}, {0xFF}}, 1, {1}, {{0x1F}, {0x1F}}},
        {"4-bit using all 16", 4, 16, {{0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}}, 16,
         {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
         {{0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF}}},
        {"4-bit using 3 and 14", 4, 3, {{0x3E, 0x30}}, 2, {3, 14}, {{0x01, 0x00}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TBMPFixture f;
        f.BitCount = c.BitCount;
        f.Width = c.Width;
        f.Height = int32_t(c.Rows.size());
        f.Colors = GreyColors(1 << c.BitCount);
        f.Pixels = PaddedRows(c.Rows);
        TBMPReader r;
        Load(r, BuildBMP(f));
        EXPECT_EQ(r.CountUsedColors(), c.Count);
        for (size_t k = 0; k < c.OldEntries.size(); ++k) {
            const TRGBQuad& old = f.Colors[size_t(c.OldEntries[k])];
            EXPECT_EQ(r.Palette()[k], (TRGBQuad{old.rgbBlue, old.rgbGreen, old.rgbRed, 255})) << "entry " << k;
        }
        for (size_t i = 0; i < c.After.size(); ++i)
            EXPECT_EQ(RowBytesOf(r, int32_t(i), c.After[i].size()), c.After[i]) << "row " << i;
    }
}

TEST(BMPReader, CountUsedColorsOfDirectColourImages) {
    struct Case {
        uint16_t BitCount;
        std::vector<uint8_t> Row;
        int32_t Width;
        uint32_t Count;
    };
    const Case cases[] = {
        {16, {1, 0, 2, 0, 1, 0}, 3, 2},
        {24, {1, 2, 3, 1, 2, 3, 3, 2, 1, 0, 0, 0}, 4, 3},
        {32, {1, 2, 3, 0, 1, 2, 3, 255, 9, 9, 9, 9}, 3, 2},  // the fourth byte is ignored
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.BitCount);
        TBMPFixture f;
        f.BitCount = c.BitCount;
        f.Width = c.Width;
        f.Pixels = PaddedRows({c.Row});
        TBMPReader r;
        Load(r, BuildBMP(f));
        EXPECT_EQ(r.CountUsedColors(), c.Count);
    }
}

TEST(BMPReader, RunLengthDecoding) {
    struct Case {
        const char* Name;
        uint16_t BitCount;
        int32_t Width, Height;
        std::vector<uint8_t> Data;
        std::vector<std::vector<uint8_t>> Rows;  // expected stored rows (pixel bytes only)
    };
    const Case cases[] = {
        {"RLE8 runs and literal with padding", 8, 6, 2,
         {3, 7, 0, 3, 1, 2, 3, 0, 0, 0, 2, 9, 0, 1},
         {{7, 7, 7, 1, 2, 3}, {9, 9, 0, 0, 0, 0}}},
        {"RLE8 row overflow is dropped, next row intact", 8, 4, 2,
         {6, 5, 0, 4, 1, 2, 3, 4, 0, 0, 2, 8, 0, 1},
         {{5, 5, 5, 5}, {8, 8, 0, 0}}},
        {"RLE8 delta leaves skipped pixels 0", 8, 4, 3,
         {1, 4, 0, 2, 2, 1, 1, 6, 0, 1},
         {{4, 0, 0, 0}, {0, 0, 0, 6}, {0, 0, 0, 0}}},
        {"RLE8 delta past the last row ends the picture", 8, 2, 1,
         {1, 4, 0, 2, 0, 5, 1, 6},
         {{4, 0}}},
        {"RLE4 run alternates nibbles", 4, 5, 1,
         {5, 0x12, 0, 1},
         {{0x12, 0x12, 0x10}}},
        {"RLE4 literal from an odd column keeps the other nibble", 4, 6, 1,
         {1, 0xA0, 0, 3, 0x12, 0x30, 0, 1},
         {{0xA1, 0x23, 0x00}}},
        {"RLE4 overflow is dropped", 4, 3, 2,
         {8, 0x45, 0, 0, 1, 0x70, 0, 1},
         {{0x45, 0x40}, {0x70, 0x00}}},
        {"data ending between codes end the picture", 8, 2, 2,
         {2, 3},
         {{3, 3}, {0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TBMPFixture f;
        f.BitCount = c.BitCount;
        f.Compression = c.BitCount == 8 ? BI_RLE8 : BI_RLE4;
        f.Width = c.Width;
        f.Height = c.Height;
        f.Colors = GreyColors(16);
        f.Pixels = c.Data;
        TBMPReader r;
        Load(r, BuildBMP(f));
        EXPECT_EQ(r.Header().biCompression, BI_RGB);
        for (size_t i = 0; i < c.Rows.size(); ++i)
            EXPECT_EQ(RowBytesOf(r, int32_t(i), c.Rows[i].size()), c.Rows[i]) << "row " << i;
    }
}

TEST(BMPReader, RunLengthCodeCutShortRaises) {
    const std::vector<std::vector<uint8_t>> cuts = {
        {3},             // run without its value
        {0, 2, 1},       // move without dy
        {0, 5, 1, 2},    // literal of 5 with 2 bytes
    };
    for (const auto& data : cuts) {
        TBMPFixture f;
        f.BitCount = 8;
        f.Compression = BI_RLE8;
        f.Width = 8;
        f.Colors = GreyColors(2);
        f.Pixels = data;
        TBMPReader r;
        EXPECT_THROW(Load(r, BuildBMP(f)), EReadError);
    }
}

TEST(BMPReader, RunLengthLengthComesFromTheFileSizeFieldWhenPlausible) {
    TBMPFixture f;
    f.BitCount = 8;
    f.Compression = BI_RLE8;
    f.Width = 4;
    f.Colors = GreyColors(2);
    f.Pixels = {2, 1, 2, 1};
    f.FileSizeAdjust = -2;  // the field stops after the first run
    TBMPReader r;
    Load(r, BuildBMP(f));
    EXPECT_EQ(RowBytesOf(r, 0, 4), (std::vector<uint8_t>{1, 1, 0, 0}));
    f.FileSizeAdjust = 1000;  // past the end of the file: the whole rest is read
    Load(r, BuildBMP(f));
    EXPECT_EQ(RowBytesOf(r, 0, 4), (std::vector<uint8_t>{1, 1, 1, 1}));
}

TEST(BMPReader, TruncatedPixelDataFillsWholeRowsAndZeroesTheRest) {
    TBMPFixture f;
    f.BitCount = 8;
    f.Width = 4;
    f.Height = 3;
    f.Colors = GreyColors(2);
    f.Pixels = PaddedRows({{1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}});
    TBMPReader r;
    Load(r, BuildBMP(f));  // a full picture first: its rows must not show through
    f.Pixels.resize(6);
    Load(r, BuildBMP(f));
    EXPECT_EQ(RowBytesOf(r, 0, 4), (std::vector<uint8_t>{1, 1, 1, 1}));
    EXPECT_EQ(RowBytesOf(r, 1, 4), (std::vector<uint8_t>{1, 1, 0, 0}));
    EXPECT_EQ(RowBytesOf(r, 2, 4), (std::vector<uint8_t>{0, 0, 0, 0}));
}

TEST(BMPReader, SetFormatChecksBeforeChangingAnything) {
    TBMPReader r;
    r.SetSize(3, 2, 24);
    const uint8_t* bits = r.Bits();
    struct Case {
        const char* Name;
        int32_t W, H;
        uint8_t Bits, R, G, B;
    };
    const Case bad[] = {
        {"depth 2", 3, 2, 2, 0, 0, 0},      {"zero width", 0, 2, 24, 0, 0, 0},
        {"negative width", -3, 2, 24, 0, 0, 0}, {"zero height", 3, 0, 24, 0, 0, 0},
        {"above the cap", 1 << 15, 1 << 14, 8, 0, 0, 0},
        {"channels wider than the pixel", 3, 2, 16, 6, 6, 5},
        {"zero-width channel", 3, 2, 32, 8, 0, 8},
    };
    for (const Case& c : bad) {
        SCOPED_TRACE(c.Name);
        EXPECT_THROW(r.SetFormat(c.W, c.H, c.Bits, c.R, c.G, c.B), EBMPError);
        EXPECT_EQ(r.Bits(), bits);
        EXPECT_EQ(r.Width(), 3);
        EXPECT_EQ(r.BitCount(), 24);
    }
    r.SetFormat(5, -1, 32, 10, 12, 10);  // 32 bits used in full
    EXPECT_EQ(SlotMask(r.Palette()[0]), 0xFFC00000u);
    EXPECT_EQ(SlotMask(r.Palette()[1]), 0x003FFC00u);
    EXPECT_EQ(SlotMask(r.Palette()[2]), 0x000003FFu);
    EXPECT_EQ(r.Header().biCompression, BI_BITFIELDS);
    EXPECT_EQ(r.RowPadding(), 0);
    r.SetSize(1, 1, 0);  // no display to ask: 32-bit 8-8-8
    EXPECT_EQ(r.BitCount(), 32);
    EXPECT_EQ(r.RedBits(), 8);
}

TEST(BMPReader, RowGeometryOfEveryDepth) {
    struct Case {
        uint8_t Bits;
        int32_t Width;
        int32_t RowBytes, Padding;
    };
    const Case cases[] = {{1, 9, 4, 2}, {4, 9, 8, 3}, {8, 5, 8, 3}, {16, 3, 8, 2}, {24, 3, 12, 3}, {32, 3, 12, 0}};
    for (const Case& c : cases) {
        TBMPReader r;
        r.SetSize(c.Width, 2, c.Bits);
        EXPECT_EQ(r.RowBytes(), c.RowBytes) << int(c.Bits);
        EXPECT_EQ(r.RowPadding(), c.Padding) << int(c.Bits);
        EXPECT_EQ(r.Header().biSizeImage, uint32_t(2 * c.RowBytes));
    }
}

TEST(BMPReader, SaveAndLoadRoundTripEveryFormat) {
    struct Case {
        uint8_t Bits, R, G, B;
        int32_t Height;
    };
    const Case cases[] = {{1, 0, 0, 0, 3}, {4, 0, 0, 0, -3}, {8, 0, 0, 0, 3},   {16, 0, 0, 0, 3},
                          {16, 5, 6, 5, -3}, {24, 0, 0, 0, 3}, {32, 0, 0, 0, 3}, {32, 10, 10, 10, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.Bits));
        TBMPReader a;
        a.SetFormat(7, c.Height, c.Bits, c.R, c.G, c.B);
        for (size_t i = 0; i < a.Header().biSizeImage; ++i) a.Bits()[i] = uint8_t(i * 37 + 1);
        if (c.Bits <= 8)
            for (int i = 0; i < (1 << c.Bits); ++i) a.Palette()[i] = {uint8_t(i), uint8_t(255 - i), 7, 255};
        TMemoryStream stream;
        a.SaveToStream(stream);
        TBMPReader b;
        Load(b, stream.Bytes());
        EXPECT_EQ(b.Header(), a.Header());
        EXPECT_EQ(b.TopDown(), a.TopDown());
        EXPECT_EQ(b.RedBits(), a.RedBits());
        EXPECT_TRUE(std::equal(a.Bits(), a.Bits() + a.Header().biSizeImage, b.Bits()));
        for (int i = 0; i < (c.Bits <= 8 ? 1 << c.Bits : 3); ++i) EXPECT_EQ(b.Palette()[i], a.Palette()[i]);
        TBMPReader copy(b);  // a copy has its own rows
        EXPECT_NE(copy.Bits(), b.Bits());
        EXPECT_EQ(copy.RowTable()[1], copy.Bits() + copy.RowBytes());
    }
}

TEST(BMPReader, LoadFromFileAndMissingFile) {
    TScratchDir dir("bmp");
    const std::string name = dir.Path("picture.bmp");
    TBMPFixture f;
    f.Width = 2;
    f.Pixels = {1, 2, 3, 4, 5, 6, 0, 0};
    {
        const std::vector<uint8_t> bytes = BuildBMP(f);
        std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    TBMPReader r;
    r.LoadFromFile(name);
    EXPECT_EQ(RowBytesOf(r, 0, 6), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
    std::filesystem::remove(name);
    EXPECT_THROW(r.LoadFromFile(name), EFOpenError);
    EXPECT_EQ(r.Width(), 2);  // unchanged
}

// --- ReadJPEGSize ------------------------------------------------------------

namespace {

// SOF segment: length 17, precision 8, height, width, 3 components.
std::vector<uint8_t> Sof(uint8_t marker, uint16_t height, uint16_t width) {
    return {0xFF, marker, 0, 17, 8, uint8_t(height >> 8), uint8_t(height), uint8_t(width >> 8), uint8_t(width),
            3,    1,      0x22, 0, 2, 0x11, 1, 3, 0x11, 1};
}

std::vector<uint8_t> Cat(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

const std::vector<uint8_t> Soi = {0xFF, 0xD8};
const std::vector<uint8_t> App0 = {0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0};
const std::vector<uint8_t> Dqt = {0xFF, 0xDB, 0, 4, 1, 2};

}  // namespace

TEST(JPEGSize, MarkerWalk) {
    struct Case {
        const char* Name;
        std::vector<uint8_t> Bytes;
        bool Found;
        uint16_t W, H;
        bool Progressive;
    };
    const Case cases[] = {
        {"baseline", Cat({Soi, App0, Dqt, Sof(0xC0, 64, 127)}), true, 127, 64, false},
        {"extended", Cat({Soi, Sof(0xC1, 2, 3)}), true, 3, 2, false},
        {"progressive", Cat({Soi, App0, Sof(0xC2, 480, 640)}), true, 640, 480, true},
        {"fill bytes and a restart marker", Cat({Soi, {0xFF, 0xFF, 0xD3, 0xFF}, Sof(0xC0, 5, 6)}), true, 6, 5, false},
        {"not a JPEG", Cat({{0xFF, 0xD9}, Sof(0xC0, 5, 6)}), false, 0, 0, false},
        {"empty", {}, false, 0, 0, false},
        {"lossless frame only", Cat({Soi, Sof(0xC3, 5, 6)}), false, 0, 0, false},
        {"frame header cut short", Cat({Soi, {0xFF, 0xC0, 0, 17, 8, 0}}), false, 0, 0, false},
        {"segment length below 2", Cat({Soi, {0xFF, 0xE1, 0, 1}, Sof(0xC0, 5, 6)}), false, 0, 0, false},
        {"segment running past the end", Cat({Soi, {0xFF, 0xE1, 0xFF, 0xF0, 1, 2}}), false, 0, 0, false},
        {"garbage after a segment", Cat({Soi, Dqt, {0x00}, Sof(0xC0, 5, 6)}), false, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        uint16_t w = 0xAAAA, h = 0xBBBB;
        bool progressive = !c.Progressive;
        TBytesStream s(c.Bytes.data(), int64_t(c.Bytes.size()));
        EXPECT_EQ(ReadJPEGSize(s, w, h, &progressive), c.Found);
        if (c.Found) {
            EXPECT_EQ(w, c.W);
            EXPECT_EQ(h, c.H);
            EXPECT_EQ(progressive, c.Progressive);
        } else {
            EXPECT_EQ(w, 0xAAAA);
            EXPECT_EQ(h, 0xBBBB);
        }
    }
}

TEST(JPEGSize, LongRunOfFillBytesStopsAtTheBound) {
    std::vector<uint8_t> bytes = Soi;
    bytes.resize(bytes.size() + 70000, 0xFF);
    const std::vector<uint8_t> sof = Sof(0xC0, 5, 6);
    bytes.insert(bytes.end(), sof.begin(), sof.end());
    uint16_t w = 1, h = 1;
    TBytesStream s(bytes.data(), int64_t(bytes.size()));
    EXPECT_FALSE(ReadJPEGSize(s, w, h));
    EXPECT_EQ(w, 1);
}

TEST(JPEGSize, RealBaselineFile) {
    QV_REQUIRE_TESTDATA();
    uint16_t w = 0, h = 0;
    EXPECT_TRUE(ReadJPEGSize(test::TestDataPath("bmp/bmpsuite/html/rgb24.jpg"), w, h));
    EXPECT_EQ(w, 127);
    EXPECT_EQ(h, 64);
    EXPECT_THROW(ReadJPEGSize(test::TestDataPath("bmp/no-such.jpg"), w, h), EFOpenError);
}
