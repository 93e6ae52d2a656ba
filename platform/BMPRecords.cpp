/*
 * Reads and writes the BMP file header, the info header and colour-table entries field by field in
 * little-endian order. Each writer appends its fields in the order its reader consumes them. Reads
 * go through TByteReader and writes append to a byte vector.
 */
#include "platform/BMPRecords.h"

namespace qv {

namespace {

// Low byte first.
void PutU16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}

void PutU32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

}  // namespace

// Consumes 14 bytes; bfType is not checked against the signature here.
TBitmapFileHeader ReadBMPFileHeader(TByteReader& reader) {
    TBitmapFileHeader h;
    h.bfType = reader.U16LE();
    h.bfSize = reader.U32LE();
    h.bfReserved1 = reader.U16LE();
    h.bfReserved2 = reader.U16LE();
    h.bfOffBits = reader.U32LE();
    return h;
}

void WriteBMPFileHeader(std::vector<uint8_t>& out, const TBitmapFileHeader& h) {
    PutU16(out, h.bfType);
    PutU32(out, h.bfSize);
    PutU16(out, h.bfReserved1);
    PutU16(out, h.bfReserved2);
    PutU32(out, h.bfOffBits);
}

// biSize is read but not acted on; any bytes of a V4 or V5 header are left to the caller.
TBitmapInfoHeader ReadBMPInfoHeader(TByteReader& reader) {
    TBitmapInfoHeader h;
    h.biSize = reader.U32LE();
    h.biWidth = reader.I32LE();
    h.biHeight = reader.I32LE();
    h.biPlanes = reader.U16LE();
    h.biBitCount = reader.U16LE();
    h.biCompression = reader.U32LE();
    h.biSizeImage = reader.U32LE();
    h.biXPelsPerMeter = reader.I32LE();
    h.biYPelsPerMeter = reader.I32LE();
    h.biClrUsed = reader.U32LE();
    h.biClrImportant = reader.U32LE();
    return h;
}

void WriteBMPInfoHeader(std::vector<uint8_t>& out, const TBitmapInfoHeader& h) {
    PutU32(out, h.biSize);
    // Signed fields go out as two's-complement bytes, so biHeight -1 is written as FF FF FF FF.
    PutU32(out, uint32_t(h.biWidth));
    PutU32(out, uint32_t(h.biHeight));
    PutU16(out, h.biPlanes);
    PutU16(out, h.biBitCount);
    PutU32(out, h.biCompression);
    PutU32(out, h.biSizeImage);
    PutU32(out, uint32_t(h.biXPelsPerMeter));
    PutU32(out, uint32_t(h.biYPelsPerMeter));
    PutU32(out, h.biClrUsed);
    PutU32(out, h.biClrImportant);
}

TRGBQuad ReadBMPColorEntry(TByteReader& reader) {
    TRGBQuad q;
    // Stored order: blue, green, red, then the fourth byte.
    q.rgbBlue = reader.U8();
    q.rgbGreen = reader.U8();
    q.rgbRed = reader.U8();
    q.rgbReserved = reader.U8();
    return q;
}

void WriteBMPColorEntry(std::vector<uint8_t>& out, const TRGBQuad& q) {
    out.insert(out.end(), {q.rgbBlue, q.rgbGreen, q.rgbRed, q.rgbReserved});
}

}  // namespace qv
