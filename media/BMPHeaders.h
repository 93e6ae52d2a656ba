// The records at the start of a Windows bitmap (BMP) file, their readers and
// writers, and the checked parse of a whole file's headers.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/ByteReader.h"
#include "platform/Exceptions.h"

namespace qv {

// A BMP file that this reader does not accept (unsupported or implausible).
class EBMPError : public Exception {
public:
    using Exception::Exception;
};

// Compression values of the information header.
constexpr uint32_t BI_RGB = 0;
constexpr uint32_t BI_RLE8 = 1;
constexpr uint32_t BI_RLE4 = 2;
constexpr uint32_t BI_BITFIELDS = 3;

constexpr uint32_t BMPFileHeaderSize = 14;
constexpr uint32_t BMPCoreHeaderSize = 12;   // OS/2 1.x BITMAPCOREHEADER
constexpr uint32_t BMPInfoHeaderSize = 40;   // BITMAPINFOHEADER
constexpr uint32_t BMPV4HeaderSize = 108;    // BITMAPV4HEADER
constexpr uint32_t BMPV5HeaderSize = 124;    // BITMAPV5HEADER
constexpr uint32_t BMPMaxColors = 256;
// File header, the largest information header and a full colour table.
constexpr uint32_t BMPMaxHeadBytes = BMPFileHeaderSize + BMPV5HeaderSize + BMPMaxColors * 4;
// Largest picture accepted, in pixels; bounds every buffer built from a file.
constexpr int64_t BMPMaxPixels = int64_t(1) << 28;

// BITMAPFILEHEADER, 14 bytes, little-endian:
//   0 u16 bfType ("BM")   2 u32 bfSize (whole file)   6 u16 bfReserved1
//   8 u16 bfReserved2    10 u32 bfOffBits (offset of the pixel data)
struct TBitmapFileHeader {
    uint16_t bfType = 0x4D42;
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

// A 40-byte information header and 256 colour entries. For bit-field
// pictures the first three entries hold the red, green and blue masks.
struct TBMPInfo {
    TBitmapInfoHeader Header;
    std::array<TRGBQuad, BMPMaxColors> Colors{};
};

// A colour slot read as (or set to) a little-endian 32-bit mask.
uint32_t SlotMask(const TRGBQuad& slot);
void SetSlotMask(TRGBQuad& slot, uint32_t mask);

// Number of bits in a contiguous mask; 0 for 0; raises EBMPError when the
// set bits have a gap.
uint8_t MaskWidth(uint32_t mask);
// Index of the lowest set bit (mask must not be 0).
uint8_t MaskShift(uint32_t mask);

TBitmapFileHeader ReadBMPFileHeader(TByteReader& reader);
void WriteBMPFileHeader(std::vector<uint8_t>& out, const TBitmapFileHeader& header);
// The 40 bytes of a BITMAPINFOHEADER (biSize included, not checked here).
TBitmapInfoHeader ReadBMPInfoHeader(TByteReader& reader);
void WriteBMPInfoHeader(std::vector<uint8_t>& out, const TBitmapInfoHeader& header);

struct TBMPChannelMasks {
    uint32_t Red = 0;
    uint32_t Green = 0;
    uint32_t Blue = 0;
    uint32_t Alpha = 0;  // V4/V5 headers only; 0 when absent or unusable
};

// Everything the headers of one file say, checked.
struct TBMPFileHeaders {
    TBitmapFileHeader File;
    uint32_t HeaderSize = 0;  // 12, 40, 108 or 124
    // The information block: a core header converted to the 40-byte form;
    // biHeight keeps the file's sign. Colour entries past ColorCount are 0.
    TBMPInfo Info;
    uint32_t ColorCount = 0;   // colour entries taken from the file
    TBMPChannelMasks Masks;    // the file's masks, for BI_BITFIELDS only
};

// Parses the file header, information header, bit-field masks and colour
// table from the first bytes of a file of fileSize bytes (head holds at least
// min(fileSize, BMPMaxHeadBytes) of them). Every field is checked:
// unsupported header sizes, depths and compressions, a width that is not
// positive, a zero height, a top-down run-length picture, a picture above
// BMPMaxPixels, a pixel-data offset past the end of the file and invalid
// masks raise EBMPError; a file that ends inside its headers raises EReadError.
TBMPFileHeaders ReadBMPHeaders(TByteReader& head, uint64_t fileSize);

}  // namespace qv
