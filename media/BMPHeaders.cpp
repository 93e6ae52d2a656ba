#include "media/BMPHeaders.h"

#include <algorithm>
#include <string>

namespace qv {

namespace {

bool IsSupportedDepth(uint32_t bits) {
    return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

std::string Hex(uint32_t v) {
    static const char digits[] = "0123456789ABCDEF";
    std::string s = "0x";
    for (int i = 28; i >= 0; i -= 4) s += digits[(v >> i) & 0xF];
    return s;
}

// Red, green and blue masks: each non-zero, contiguous, inside the pixel and
// apart from the others. The alpha mask is kept only when it passes the same
// tests; otherwise the picture is taken as having none.
void CheckMasks(TBMPChannelMasks& masks, uint32_t bitCount) {
    const uint64_t pixelBits = (uint64_t(1) << bitCount) - 1;
    const uint32_t rgb[3] = {masks.Red, masks.Green, masks.Blue};
    const char* names[3] = {"red", "green", "blue"};
    uint32_t seen = 0;
    for (int i = 0; i < 3; ++i) {
        if (rgb[i] == 0) throw EBMPError(std::string("BMP ") + names[i] + " bit-field mask is zero");
        if (rgb[i] & ~pixelBits)
            throw EBMPError(std::string("BMP ") + names[i] + " bit-field mask " + Hex(rgb[i]) +
                            " does not fit in " + std::to_string(bitCount) + "-bit pixels");
        if ((rgb[i] & (rgb[i] + uint64_t(rgb[i] & -rgb[i]))) != 0)  // gap in the run of ones
            throw EBMPError(std::string("BMP ") + names[i] + " bit-field mask " + Hex(rgb[i]) +
                            " is not contiguous");
        if (rgb[i] & seen) throw EBMPError("BMP bit-field masks overlap");
        seen |= rgb[i];
    }
    const uint32_t a = masks.Alpha;
    if (a != 0 && ((a & ~pixelBits) || (a & seen) || (a & (a + uint64_t(a & -a))) != 0))
        masks.Alpha = 0;
}

}  // namespace

uint32_t SlotMask(const TRGBQuad& slot) {
    return uint32_t(slot.rgbBlue) | (uint32_t(slot.rgbGreen) << 8) | (uint32_t(slot.rgbRed) << 16) |
           (uint32_t(slot.rgbReserved) << 24);
}

void SetSlotMask(TRGBQuad& slot, uint32_t mask) {
    slot.rgbBlue = uint8_t(mask);
    slot.rgbGreen = uint8_t(mask >> 8);
    slot.rgbRed = uint8_t(mask >> 16);
    slot.rgbReserved = uint8_t(mask >> 24);
}

uint8_t MaskWidth(uint32_t mask) {
    if (mask == 0) return 0;
    const uint64_t low = mask & -mask;
    if ((mask & (mask + low)) != 0) throw EBMPError("BMP bit-field mask " + Hex(mask) + " is not contiguous");
    uint8_t width = 0;
    for (uint64_t m = mask; m; m >>= 1) width += uint8_t(m & 1);
    return width;
}

uint8_t MaskShift(uint32_t mask) {
    uint8_t shift = 0;
    while (shift < 31 && !((mask >> shift) & 1)) ++shift;
    return shift;
}

// File layout read here:
//   0   file header (14 bytes)
//   14  information header: u32 size, then
//       12  (core): u16 width, u16 height, u16 planes, u16 bit count;
//           colour table of 2^bits entries of 3 bytes (blue, green, red)
//       40, 108, 124: the BITMAPINFOHEADER fields; for V4/V5 the masks
//           follow at header bytes 40..55; the colour table (4-byte entries)
//           follows the whole header
//   54  for a 40-byte header with BI_BITFIELDS: red, green, blue masks
//       (in V4/V5 headers the same bytes are the header's own mask fields)
// A colour table never reaches into the pixel data: it is cut short at the
// pixel-data offset (an OS/2 file may carry fewer than 2^bits entries).
TBMPFileHeaders ReadBMPHeaders(TByteReader& head, uint64_t fileSize) {
    TBMPFileHeaders r;
    {
        TByteReader fh = head.Sub(BMPFileHeaderSize, "BMP file header");
        r.File = ReadBMPFileHeader(fh);
    }
    const uint32_t headerSize = TByteReader(head.Data() + head.Position(), head.Remaining(),
                                            "BMP information header").U32LE();
    if (headerSize != BMPCoreHeaderSize && headerSize != BMPInfoHeaderSize &&
        headerSize != BMPV4HeaderSize && headerSize != BMPV5HeaderSize)
        throw EBMPError("Unsupported BMP header size " + std::to_string(headerSize));
    r.HeaderSize = headerSize;
    TByteReader ih = head.Sub(headerSize, "BMP information header");
    TBitmapInfoHeader& h = r.Info.Header;
    const bool core = headerSize == BMPCoreHeaderSize;
    if (core) {
        h = TBitmapInfoHeader{};
        h.biSize = ih.U32LE();
        h.biWidth = ih.U16LE();   // unsigned: core files are always bottom-up
        h.biHeight = ih.U16LE();
        h.biPlanes = ih.U16LE();
        h.biBitCount = ih.U16LE();
    } else {
        h = ReadBMPInfoHeader(ih);
    }

    const uint32_t bits = h.biBitCount;
    if (!IsSupportedDepth(bits)) throw EBMPError("Unsupported BMP bit count " + std::to_string(bits));
    const uint32_t comp = h.biCompression;
    if (comp > BI_BITFIELDS) throw EBMPError("Unsupported BMP compression " + std::to_string(comp));
    if (comp == BI_RLE8 && bits != 8) throw EBMPError("BMP RLE8 compression needs 8-bit pixels");
    if (comp == BI_RLE4 && bits != 4) throw EBMPError("BMP RLE4 compression needs 4-bit pixels");
    if (comp == BI_BITFIELDS && bits != 16 && bits != 32)
        throw EBMPError("BMP bit fields need 16- or 32-bit pixels");
    if (h.biWidth <= 0) throw EBMPError("BMP width " + std::to_string(h.biWidth) + " is not positive");
    if (h.biHeight == 0) throw EBMPError("BMP height is zero");
    if (h.biHeight == INT32_MIN) throw EBMPError("BMP height is out of range");
    if (h.biHeight < 0 && (comp == BI_RLE8 || comp == BI_RLE4))
        throw EBMPError("BMP run-length picture cannot be top-down");
    const int64_t rows = h.biHeight < 0 ? -int64_t(h.biHeight) : int64_t(h.biHeight);
    if (int64_t(h.biWidth) * rows > BMPMaxPixels)
        throw EBMPError("BMP picture of " + std::to_string(h.biWidth) + " x " + std::to_string(rows) +
                        " pixels is too large");
    if (uint64_t(r.File.bfOffBits) > fileSize)
        throw EBMPError("BMP pixel-data offset " + std::to_string(r.File.bfOffBits) +
                        " is past the end of the file (" + std::to_string(fileSize) + " bytes)");

    if (comp == BI_BITFIELDS) {
        // Bytes 54..65 of the file both for a 40-byte header (a separate mask
        // block) and for V4/V5 (the header's own mask fields).
        TByteReader mr(head.Data(), head.Size(), "BMP bit-field masks");
        mr.Seek(BMPFileHeaderSize + BMPInfoHeaderSize);
        r.Masks.Red = mr.U32LE();
        r.Masks.Green = mr.U32LE();
        r.Masks.Blue = mr.U32LE();
        if (headerSize >= BMPV4HeaderSize) r.Masks.Alpha = mr.U32LE();
        CheckMasks(r.Masks, bits);
        SetSlotMask(r.Info.Colors[0], r.Masks.Red);
        SetSlotMask(r.Info.Colors[1], r.Masks.Green);
        SetSlotMask(r.Info.Colors[2], r.Masks.Blue);
    } else if (bits <= 8) {
        const uint64_t tableStart = uint64_t(BMPFileHeaderSize) + headerSize;
        const uint64_t entrySize = core ? 3 : BMPColorEntrySize;
        uint64_t count = uint64_t(1) << bits;
        if (!core && h.biClrUsed != 0 && h.biClrUsed < count) count = h.biClrUsed;
        if (r.File.bfOffBits >= tableStart)
            count = std::min<uint64_t>(count, (r.File.bfOffBits - tableStart) / entrySize);
        TByteReader cr(head.Data(), head.Size(), "BMP colour table");
        cr.Seek(size_t(tableStart));
        for (uint64_t i = 0; i < count; ++i) {
            TRGBQuad& q = r.Info.Colors[i];
            q.rgbBlue = cr.U8();
            q.rgbGreen = cr.U8();
            q.rgbRed = cr.U8();
            q.rgbReserved = core ? 0 : cr.U8();
        }
        r.ColorCount = uint32_t(count);
    }
    return r;
}

}  // namespace qv
