// The two records at the start of a Windows bitmap (BMP) file, their byte
// layouts and the one reader and writer of each. TBitmap keeps its pictures
// in this format; the media image reader parses whole files with them.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/ByteReader.h"

namespace qv {

// Compression values of the information header.
constexpr uint32_t BI_RGB = 0;
constexpr uint32_t BI_RLE8 = 1;
constexpr uint32_t BI_RLE4 = 2;
constexpr uint32_t BI_BITFIELDS = 3;

constexpr uint16_t BMPSignature = 0x4D42;    // "BM"
constexpr uint32_t BMPFileHeaderSize = 14;
constexpr uint32_t BMPCoreHeaderSize = 12;   // OS/2 1.x BITMAPCOREHEADER
constexpr uint32_t BMPInfoHeaderSize = 40;   // BITMAPINFOHEADER
constexpr uint32_t BMPV4HeaderSize = 108;    // BITMAPV4HEADER
constexpr uint32_t BMPV5HeaderSize = 124;    // BITMAPV5HEADER
constexpr uint32_t BMPMaxColors = 256;
constexpr uint32_t BMPColorEntrySize = 4;    // a TRGBQuad

// BITMAPFILEHEADER, 14 bytes, little-endian:
//   0 u16 bfType ("BM")   2 u32 bfSize (whole file)   6 u16 bfReserved1
//   8 u16 bfReserved2    10 u32 bfOffBits (offset of the pixel data)
struct TBitmapFileHeader {
    uint16_t bfType = BMPSignature;
    uint32_t bfSize = 0;
    uint16_t bfReserved1 = 0;
    uint16_t bfReserved2 = 0;
    uint32_t bfOffBits = 0;
    bool operator==(const TBitmapFileHeader&) const = default;
};

// BITMAPINFOHEADER, 40 bytes, little-endian:
//   0 u32 biSize   4 i32 biWidth   8 i32 biHeight (negative: top-down)
//  12 u16 biPlanes  14 u16 biBitCount  16 u32 biCompression  20 u32 biSizeImage
//  24 i32 biXPelsPerMeter  28 i32 biYPelsPerMeter  32 u32 biClrUsed
//  36 u32 biClrImportant
// The V4 and V5 headers extend it; their bytes 40..55 hold the red, green,
// blue and alpha masks.
struct TBitmapInfoHeader {
    uint32_t biSize = BMPInfoHeaderSize;
    int32_t biWidth = 0;
    int32_t biHeight = 0;
    uint16_t biPlanes = 1;
    uint16_t biBitCount = 0;
    uint32_t biCompression = BI_RGB;
    uint32_t biSizeImage = 0;
    int32_t biXPelsPerMeter = 0;
    int32_t biYPelsPerMeter = 0;
    uint32_t biClrUsed = 0;
    uint32_t biClrImportant = 0;
    bool operator==(const TBitmapInfoHeader&) const = default;
};

// One colour-table entry as stored: blue, green, red, a fourth byte.
struct TRGBQuad {
    uint8_t rgbBlue = 0;
    uint8_t rgbGreen = 0;
    uint8_t rgbRed = 0;
    uint8_t rgbReserved = 0;
    bool operator==(const TRGBQuad&) const = default;
};

TBitmapFileHeader ReadBMPFileHeader(TByteReader& reader);
void WriteBMPFileHeader(std::vector<uint8_t>& out, const TBitmapFileHeader& header);
// The 40 bytes of a BITMAPINFOHEADER (biSize included, not checked here).
TBitmapInfoHeader ReadBMPInfoHeader(TByteReader& reader);
void WriteBMPInfoHeader(std::vector<uint8_t>& out, const TBitmapInfoHeader& header);
// The four bytes of a colour-table entry.
TRGBQuad ReadBMPColorEntry(TByteReader& reader);
void WriteBMPColorEntry(std::vector<uint8_t>& out, const TRGBQuad& entry);

}  // namespace qv
