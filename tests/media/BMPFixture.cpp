/*
 * Builds BMP files in memory from a TBMPFixture, so tests can give a reader exact and often
 * malformed headers. BuildBMP writes the information header, masks and colour table first, because
 * the file header's offset and size depend on their length, and then puts the file header in
 * front. PaddedRows prepares pixel bytes whose rows are padded to the required width.
 */
#include "tests/media/BMPFixture.h"

namespace qv::test {

namespace {

// Little-endian: 0x11223344 is written as 44 33 22 11.
void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

}  // namespace

std::vector<uint8_t> BuildBMP(const TBMPFixture& f) {
    std::vector<uint8_t> info;
    if (f.HeaderSize == BMPCoreHeaderSize) {
        PutU32(info, BMPCoreHeaderSize);
        // Core fields are 16-bit little-endian, so Width and Height keep only their low 16 bits,
        // and planes is written as 1.
        for (uint16_t v : {uint16_t(f.Width), uint16_t(f.Height), uint16_t(1), f.BitCount}) {
            info.push_back(uint8_t(v));
            info.push_back(uint8_t(v >> 8));
        }
    } else {
        TBitmapInfoHeader h;
        h.biSize = f.HeaderSize;
        h.biWidth = f.Width;
        h.biHeight = f.Height;
        h.biBitCount = f.BitCount;
        h.biCompression = f.Compression;
        h.biClrUsed = f.ClrUsed;
        WriteBMPInfoHeader(info, h);
        // Masks go inside V4 and larger headers and just after a 40-byte header; any other size
        // gets none.
        const bool inHeader = f.HeaderSize >= BMPV4HeaderSize;
        if (inHeader || f.HeaderSize == BMPInfoHeaderSize)
            for (uint32_t m : f.Masks) PutU32(info, m);
        // A declared size larger than what was written is filled with zeros, so a 56- or 64-byte
        // header still has its full length without masks.
        if (info.size() < f.HeaderSize && f.HeaderSize > BMPInfoHeaderSize) info.resize(f.HeaderSize, 0);
    }
    for (const TRGBQuad& q : f.Colors) {
        info.insert(info.end(), {q.rgbBlue, q.rgbGreen, q.rgbRed});
        if (f.HeaderSize != BMPCoreHeaderSize) info.push_back(q.rgbReserved);
    }
    TBitmapFileHeader file;
    // A negative Offset gives the offset just past the colour table, moved by OffsetAdjust.
    file.bfOffBits = f.Offset >= 0 ? uint32_t(f.Offset)
                                   : uint32_t(int64_t(BMPFileHeaderSize + info.size()) + f.OffsetAdjust);
    file.bfSize = uint32_t(int64_t(BMPFileHeaderSize + info.size() + f.Pixels.size()) + f.FileSizeAdjust);
    std::vector<uint8_t> out;
    WriteBMPFileHeader(out, file);
    out.insert(out.end(), info.begin(), info.end());
    // Only a positive adjust inserts filler; a negative one only moves bfOffBits back into the
    // headers.
    if (f.OffsetAdjust > 0) out.resize(out.size() + size_t(f.OffsetAdjust), 0xEE);
    out.insert(out.end(), f.Pixels.begin(), f.Pixels.end());
    return out;
}

std::vector<uint8_t> PaddedRows(const std::vector<std::vector<uint8_t>>& rows) {
    std::vector<uint8_t> out;
    for (const auto& row : rows) {
        out.insert(out.end(), row.begin(), row.end());
        // (4 - n % 4) % 4 pads a 5-byte row with 3 zeros and adds nothing to a 4-byte or empty
        // row.
        out.resize(out.size() + (4 - row.size() % 4) % 4, 0);
    }
    return out;
}

}  // namespace qv::test
