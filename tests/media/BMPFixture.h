// Small BMP files built in test code.
#pragma once

#include <cstdint>
#include <vector>

#include "media/BMPHeaders.h"

namespace qv::test {

struct TBMPFixture {
    uint32_t HeaderSize = BMPInfoHeaderSize;  // 12, 40, 108, 124 or anything to test rejection
    int32_t Width = 1;
    int32_t Height = 1;
    uint16_t BitCount = 24;
    uint32_t Compression = BI_RGB;
    uint32_t ClrUsed = 0;
    std::vector<TRGBQuad> Colors;   // written after the header (3 bytes each for a 12-byte header)
    std::vector<uint32_t> Masks;    // red, green, blue[, alpha]: after a 40-byte header, inside V4/V5
    std::vector<uint8_t> Pixels;    // written at the pixel-data offset
    int64_t OffsetAdjust = 0;       // gap of 0xEE bytes before the pixel data
    int64_t Offset = -1;            // bfOffBits when not negative
    int64_t FileSizeAdjust = 0;     // added to the natural bfSize
};

std::vector<uint8_t> BuildBMP(const TBMPFixture& f);

// Rows of pixel bytes, each padded with zeros to a multiple of 4 bytes.
std::vector<uint8_t> PaddedRows(const std::vector<std::vector<uint8_t>>& rows);

}  // namespace qv::test
