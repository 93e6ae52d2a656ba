// The BMP file and information header records and colour entries: exact
// bytes written and the values read back from them.
#include <gtest/gtest.h>

#include "platform/BMPRecords.h"

using namespace qv;

// The 14-byte file header holds 'B', 'M', then bfSize 0x46 = 70 least significant byte first, four
// reserved zeros, and bfOffBits 0x36 = 54. AtEnd shows the reader takes exactly those 14 bytes.
TEST(BMPRecords, FileHeaderBytesAndRoundTrip) {
    TBitmapFileHeader h;
    h.bfSize = 0x00000046;
    h.bfOffBits = 0x36;
    std::vector<uint8_t> out;
    WriteBMPFileHeader(out, h);
    const std::vector<uint8_t> expected = {'B', 'M', 0x46, 0, 0, 0, 0, 0, 0, 0, 0x36, 0, 0, 0};
    EXPECT_EQ(out, expected);
    TByteReader r(out);
    EXPECT_EQ(ReadBMPFileHeader(r), h);
    EXPECT_TRUE(r.AtEnd());
}

TEST(BMPRecords, InfoHeaderBytesAndRoundTrip) {
    TBitmapInfoHeader h;
    h.biWidth = 3;
    h.biHeight = -2;
    h.biBitCount = 24;
    h.biSizeImage = 24;
    h.biXPelsPerMeter = 2835;
    h.biClrUsed = 7;
    std::vector<uint8_t> out;
    WriteBMPInfoHeader(out, h);
    // 40 is the header size and height -2 is FE FF FF FF. The plane count of 1 is never set here,
    // yet the round trip compares equal, so h already holds 1. 2835 is 0x0B13, stored 13 0B, and
    // the vertical resolution stays 0.
    const std::vector<uint8_t> expected = {40, 0, 0, 0, 3, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 1, 0, 24, 0,
                                           0,  0, 0, 0, 24, 0, 0, 0, 0x13, 0x0B, 0, 0, 0, 0, 0, 0,
                                           7,  0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(out, expected);
    TByteReader r(out);
    EXPECT_EQ(ReadBMPInfoHeader(r), h);
}

TEST(BMPRecords, ColorEntryBytesAndRoundTrip) {
    const TRGBQuad q{0x10, 0x20, 0x30, 0x40};
    std::vector<uint8_t> out;
    WriteBMPColorEntry(out, q);
    EXPECT_EQ(out, (std::vector<uint8_t>{0x10, 0x20, 0x30, 0x40}));
    TByteReader r(out);
    EXPECT_EQ(ReadBMPColorEntry(r), q);
    EXPECT_TRUE(r.AtEnd());
}

TEST(BMPRecords, ShortRecordsAreReadErrors) {
    // 13 bytes is one short of the file header and far short of the 40-byte info header. The entry
    // reader is limited to 3 bytes, one short of a 4-byte entry. Each read must throw EReadError.
    const std::vector<uint8_t> bytes(13, 0);
    TByteReader file(bytes);
    EXPECT_THROW(ReadBMPFileHeader(file), EReadError);
    TByteReader info(bytes);
    EXPECT_THROW(ReadBMPInfoHeader(info), EReadError);
    TByteReader entry(bytes.data(), 3, "colour entry");
    EXPECT_THROW(ReadBMPColorEntry(entry), EReadError);
}
