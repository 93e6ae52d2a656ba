/*
 * Holds a bitmap's pixels in BMP row layout and converts them on resize, format change and BMP
 * load or save. Helpers outside the class read and write one raw pixel value at any depth, fill
 * runs of pixels, build default palettes and find the nearest palette entry. SetSize,
 * SetPixelFormat and LoadFromStream build a new pixel buffer in locals and move it into the
 * members only at the end, then call Changed. ValueAt, PutValue, ColorAt and ValueOf are the raw
 * access that the canvas uses through its friend access.
 */
#include "platform/Bitmap.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/BMPRecords.h"
#include "platform/ByteReader.h"
#include "platform/Exceptions.h"

namespace qv {

namespace {

// Rounds width * bits up to whole 32-bit words and returns bytes: 10 pixels at 24 bits give (240 +
// 31) / 32 * 4 = 32 bytes, of which 30 hold pixels.
int64_t RowBytesFor(int64_t width, int bits) { return (width * bits + 31) / 32 * 4; }

// Takes 64-bit sizes so that a negated int32 height from a file and the product below cannot
// overflow.
void CheckSize(int64_t width, int64_t height) {
    if (width < 0 || height < 0)
        throw EInvalidGraphic("Invalid bitmap size " + std::to_string(width) + " x " +
                              std::to_string(height));
    // Each side is tested alone first, so the product is at most 2^56 and fits in int64.
    if (width > MaxBitmapPixels || height > MaxBitmapPixels || width * height > MaxBitmapPixels)
        throw EInvalidGraphic("Bitmap of " + std::to_string(width) + " x " + std::to_string(height) +
                              " pixels exceeds the limit of " + std::to_string(MaxBitmapPixels) +
                              " pixels");
}

// Raw pixel values: the index for 1/4/8 bits, the colour as $00BBGGRR for
// 24/32 bits (stored blue, green, red[, fourth byte]).
uint32_t GetRaw(const uint8_t* row, size_t x, int bits) {
    switch (bits) {
        // Pixel 10 is in byte 1 at bit 7 - 2 = 5, counting bit 7 as the leftmost pixel.
        case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1;
        // Even pixels are in the high nibble and odd pixels in the low nibble.
        case 4: return (x & 1) ? row[x >> 1] & 0x0F : row[x >> 1] >> 4;
        case 8: return row[x];
        case 24: {
            const uint8_t* p = row + 3 * x;
            return RGBColor(p[2], p[1], p[0]);
        }
        // 32 bits: the fourth byte of each pixel is ignored.
        default: {
            const uint8_t* p = row + 4 * x;
            return RGBColor(p[2], p[1], p[0]);
        }
    }
}

void PutRaw(uint8_t* row, size_t x, int bits, uint32_t value) {
    switch (bits) {
        case 1: {
            // The same bit order as GetRaw: pixel 0 of each byte is its most significant bit.
            const uint8_t bit = uint8_t(0x80 >> (x & 7));
            if (value & 1) row[x >> 3] |= bit;
            else row[x >> 3] &= uint8_t(~bit);
            break;
        }
        case 4: {
            uint8_t& b = row[x >> 1];
            // Only the nibble of this pixel changes; its neighbour in the same byte is kept.
            b = (x & 1) ? uint8_t((b & 0xF0) | (value & 0x0F)) : uint8_t((b & 0x0F) | ((value & 0x0F) << 4));
            break;
        }
        case 8: row[x] = uint8_t(value); break;
        case 24: {
            uint8_t* p = row + 3 * x;
            p[0] = GetBValue(value); p[1] = GetGValue(value); p[2] = GetRValue(value);
            break;
        }
        default: {
            uint8_t* p = row + 4 * x;
            // The fourth byte is always written as 0, so copying 32-bit pixels through here clears
            // it.
            p[0] = GetBValue(value); p[1] = GetGValue(value); p[2] = GetRValue(value); p[3] = 0;
            break;
        }
    }
}

// Sets pixels from..to-1 of a row to one raw value.
void FillPixels(uint8_t* row, int32_t from, int32_t to, int bits, uint32_t value) {
    // Sub-byte depths set single pixels up to a byte boundary, memset the whole bytes, and leave
    // the trailing pixels to the final loop. At 4 bits from 3 to 10: pixel 3 is put alone, bytes
    // 2..4 are set, and nothing is left over.
    int32_t x = from;
    if (bits < 8) {
        const int perByte = 8 / bits;
        for (; x < to && x % perByte != 0; ++x) PutRaw(row, size_t(x), bits, value);
        // to rounded down to a byte boundary; when from is past it, the memset is skipped and the
        // final loop does the rest.
        const int32_t wholeEnd = to - to % perByte;
        if (x < wholeEnd) {
            // A byte holding the value in every pixel: 0xFF or 0x00 at 1 bit, the nibble repeated
            // at 4 bits (5 gives 0x55).
            const uint8_t pattern = bits == 1 ? (value & 1 ? 0xFF : 0x00) : uint8_t((value & 0x0F) * 0x11);
            std::memset(row + x / perByte, pattern, size_t((wholeEnd - x) / perByte));
            x = wholeEnd;
        }
    } else if (bits == 8) {
        // 8 bits is one byte per pixel, so a single memset covers the whole run.
        if (x < to) std::memset(row + x, int(value), size_t(to - x));
        return;
    }
    // Trailing sub-byte pixels, and every pixel at 24 and 32 bits.
    for (; x < to; ++x) PutRaw(row, size_t(x), bits, value);
}

std::unique_ptr<TPalette> DefaultPalette(TPixelFormat format) {
    std::vector<TColor> colors;
    switch (format) {
        case TPixelFormat::pf1bit: colors = {clBlack, clWhite}; break;
        case TPixelFormat::pf4bit:
            colors = {0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080, 0x808000, 0xC0C0C0,
                      0x808080, 0x0000FF, 0x00FF00, 0x00FFFF, 0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};
            break;
        case TPixelFormat::pf8bit:
            // Entry r*36 + g*6 + b has the levels 0, 51, ..., 255 on each channel.
            for (int r = 0; r < 6; ++r)
                for (int g = 0; g < 6; ++g)
                    for (int b = 0; b < 6; ++b) colors.push_back(RGBColor(uint8_t(51 * r), uint8_t(51 * g), uint8_t(51 * b)));
            // The 216 cube entries are padded with black to the 256 an 8-bit table holds.
            colors.resize(256, clBlack);
            break;
        default: return nullptr;
    }
    return MakePalette(colors);
}

// Nearest of the first `limit` entries of a palette.
uint32_t NearestEntry(const TPalette& palette, int limit, TColor color) {
    // The search is limited to the entries that the bitmap's indices can reach; when there are
    // none, index 0 is returned.
    const int n = std::min(limit, palette.Count());
    const int r = GetRValue(color), g = GetGValue(color), b = GetBValue(color);
    uint32_t best = 0;
    int bestDistance = INT32_MAX;
    for (int i = 0; i < n; ++i) {
        const TPaletteEntry& e = palette.Entries()[size_t(i)];
        const int dr = e.Red - r, dg = e.Green - g, db = e.Blue - b;
        const int distance = dr * dr + dg * dg + db * db;
        // Squared RGB distance, at most 3 * 255^2, so it fits in int. The strict < keeps the
        // lowest index on ties.
        if (distance < bestDistance) {
            bestDistance = distance;
            best = uint32_t(i);
            if (distance == 0) break;
        }
    }
    return best;
}

}  // namespace

int BitsPerPixel(TPixelFormat format) {
    switch (format) {
        case TPixelFormat::pf1bit: return 1;
        case TPixelFormat::pf4bit: return 4;
        case TPixelFormat::pf8bit: return 8;
        case TPixelFormat::pf24bit: return 24;
        case TPixelFormat::pf32bit: return 32;
    }
    // Reached only for a value outside the enumeration.
    return 24;
}

bool IsIndexed(TPixelFormat format) { return BitsPerPixel(format) <= 8; }

TBitmap::TBitmap() : FCanvas(*this) {}

void TBitmap::Changed() {
    if (OnChange) OnChange(*this);
}

void TBitmap::Assign(const TBitmap& source) {
    if (&source == this) return;
    // Both copies are made into locals before any member changes, so if either throws the bitmap
    // stays as it was.
    std::vector<uint8_t> pixels = source.FPixels;
    std::unique_ptr<TPalette> palette = CopyPalette(source.FPalette.get());
    FPixels = std::move(pixels);
    FPalette = std::move(palette);
    FWidth = source.FWidth;
    FHeight = source.FHeight;
    FRowBytes = source.FRowBytes;
    FPixelFormat = source.FPixelFormat;
    Changed();
}

uint8_t* TBitmap::ScanLine(int32_t row) {
    if (row < 0 || row >= FHeight) throw EInvalidGraphic("Scan line index out of range");
    return FPixels.data() + size_t(row) * size_t(FRowBytes);
}

const uint8_t* TBitmap::ScanLine(int32_t row) const {
    if (row < 0 || row >= FHeight) throw EInvalidGraphic("Scan line index out of range");
    return FPixels.data() + size_t(row) * size_t(FRowBytes);
}

// Unchecked: x and y must lie inside the bitmap, as the canvas checks before calling.
uint32_t TBitmap::ValueAt(int32_t x, int32_t y) const {
    return GetRaw(FPixels.data() + size_t(y) * size_t(FRowBytes), size_t(x), Bits());
}

void TBitmap::PutValue(int32_t x, int32_t y, uint32_t value) {
    PutRaw(FPixels.data() + size_t(y) * size_t(FRowBytes), size_t(x), Bits(), value);
}

TColor TBitmap::TableColor(int index) const {
    if (!FPalette || index < 0 || index >= TableSize() || index >= FPalette->Count()) return clBlack;
    return FPalette->Colors(index);
}

TColor TBitmap::ColorAt(int32_t x, int32_t y) const {
    const uint32_t v = ValueAt(x, y);
    // For direct colour the raw value already is the colour.
    return IsIndexed(FPixelFormat) ? TableColor(int(v)) : v;
}

uint32_t TBitmap::ValueOf(TColor color) const {
    // Drops the top byte, so the value packs into blue, green and red bytes.
    if (!IsIndexed(FPixelFormat)) return color & 0xFFFFFF;
    // Without a palette an indexed value falls back to index 0.
    return FPalette ? NearestEntry(*FPalette, TableSize(), color) : 0;
}

void TBitmap::SetSize(int32_t width, int32_t height) {
    // Checked before any allocation, so an invalid size leaves the bitmap untouched.
    CheckSize(width, height);
    // An unchanged size returns without calling Changed.
    if (width == FWidth && height == FHeight) return;
    const int bits = Bits();
    const int64_t rowBytes = RowBytesFor(width, bits);
    std::vector<uint8_t> pixels(size_t(rowBytes * height), 0);
    // Taken from the current format and palette, since both are kept through the resize.
    const uint32_t white = ValueOf(clWhite);
    const int32_t keepW = std::min(width, FWidth), keepH = std::min(height, FHeight);
    for (int32_t y = 0; y < height; ++y) {
        uint8_t* row = pixels.data() + size_t(y) * size_t(rowBytes);
        const int32_t kept = y < keepH ? keepW : 0;
        if (kept > 0) {
            const uint8_t* old = FPixels.data() + size_t(y) * size_t(FRowBytes);
            // Bytes made up only of kept pixels; a partly kept byte also holds pixels beyond
            // keepW, so it is not copied whole. At 1 bit keeping 10 pixels: 1 byte is copied, then
            // pixels 8 and 9 are copied one by one.
            const size_t whole = size_t(int64_t(kept) * bits / 8);  // bytes holding only kept pixels
            std::memcpy(row, old, whole);
            for (int32_t x = int32_t(int64_t(whole) * 8 / bits); x < kept; ++x)
                PutRaw(row, size_t(x), bits, GetRaw(old, size_t(x), bits));
        }
        // Fills the rest of each row, and all of each row below keepH, with white.
        FillPixels(row, kept, width, bits, white);
    }
    FPixels = std::move(pixels);
    FWidth = width;
    FHeight = height;
    FRowBytes = int32_t(rowBytes);
    Changed();
}

void TBitmap::SetPixelFormat(TPixelFormat format) {
    // Same format: nothing converts and Changed is not called.
    if (format == FPixelFormat) return;
    const int oldBits = Bits(), newBits = BitsPerPixel(format);
    const bool oldIndexed = IsIndexed(FPixelFormat), newIndexed = IsIndexed(format);
    const int64_t rowBytes = RowBytesFor(FWidth, newBits);
    std::vector<uint8_t> pixels(size_t(rowBytes * FHeight), 0);

    std::unique_ptr<TPalette> defaultPalette;
    const TPalette* palette = FPalette.get();
    // A direct bitmap with no palette takes the default of the new depth; it is installed only at
    // the end, after the conversion has succeeded.
    if (newIndexed && !palette) {
        defaultPalette = DefaultPalette(format);
        palette = defaultPalette.get();
    }
    // Per old raw value (indexed sources) or per colour: the new raw value.
    const bool keepIndices = oldIndexed && newIndexed && newBits >= oldBits;
    std::vector<uint32_t> indexMap;
    // Built while FPixelFormat is still the old format, because TableColor uses the old table
    // size. There is one entry for each possible old index, so 256 for 8 bits.
    if (oldIndexed && !keepIndices) {
        indexMap.resize(size_t(1) << oldBits);
        for (size_t i = 0; i < indexMap.size(); ++i) {
            const TColor c = TableColor(int(i));
            // To an indexed depth: the nearest of the first 2^newBits entries; to direct colour:
            // the colour itself.
            indexMap[i] = newIndexed ? NearestEntry(*palette, 1 << newBits, c) : c;
        }
    }
    // Caches the last direct colour's entry, so a run of one colour searches the palette only
    // once.
    TColor lastColor = CLR_INVALID;
    uint32_t lastValue = 0;
    for (int32_t y = 0; y < FHeight; ++y) {
        const uint8_t* src = FPixels.data() + size_t(y) * size_t(FRowBytes);
        uint8_t* dst = pixels.data() + size_t(y) * size_t(rowBytes);
        for (int32_t x = 0; x < FWidth; ++x) {
            uint32_t v = GetRaw(src, size_t(x), oldBits);
            // Indexed to indexed keeps the value; direct to direct keeps the colour, and PutRaw
            // zeroes the fourth byte at 32 bits.
            if (keepIndices) {
            } else if (oldIndexed) {
                v = indexMap[v];
            } else if (newIndexed) {
                if (v != lastColor) {
                    lastColor = v;
                    lastValue = NearestEntry(*palette, 1 << newBits, v);
                }
                v = lastValue;
            }
            PutRaw(dst, size_t(x), newBits, v);
        }
    }
    FPixels = std::move(pixels);
    FRowBytes = int32_t(rowBytes);
    FPixelFormat = format;
    // A palette the bitmap already had stays in place, including the one a direct bitmap carries
    // into an indexed format.
    if (defaultPalette) FPalette = std::move(defaultPalette);
    Changed();
}

void TBitmap::SetPalette(std::unique_ptr<TPalette> palette) {
    // Keeps the rule that an indexed bitmap always has a palette.
    if (!palette && IsIndexed(FPixelFormat)) palette = DefaultPalette(FPixelFormat);
    FPalette = std::move(palette);
    Changed();
}

std::unique_ptr<TPalette> TBitmap::ReleasePalette() {
    std::unique_ptr<TPalette> result = std::move(FPalette);
    // An indexed bitmap keeps a clone, so its pixels keep their colours. A direct bitmap is left
    // without a palette.
    if (result && IsIndexed(FPixelFormat)) FPalette = result->Clone();
    return result;
}

// --- BMP files ---------------------------------------------------------------
//
// Layout written and read (records of platform/BMPRecords.h):
//   BITMAPFILEHEADER, 14 bytes: "BM"; bfSize the total file size (written;
//     not relied on when read); bfOffBits the offset of the first pixel row
//   BITMAPINFOHEADER, 40 bytes (no other size is read):
//     biHeight > 0: rows bottom-up (written); < 0: top-down
//     biPlanes 1; biBitCount 1, 4, 8, 24 or 32; biCompression BI_RGB
//     biSizeImage RowBytes * rows (not relied on when read)
//     pixels per metre and biClrImportant written 0
//     biClrUsed: colour table entries; 0 means 2^biBitCount
//   colour table at 54 (indexed depths): biClrUsed entries of blue, green,
//     red, 0; written with all 2^bits entries, missing palette entries black.
//     A table in a 24/32-bit file is skipped.
//   pixel rows at bfOffBits, each padded to a multiple of 4 bytes.

void TBitmap::SaveToStream(TStream& stream) const {
    const int bits = Bits();
    const uint32_t tableEntries = uint32_t(TableSize());
    // 14 + 40 + 4 per entry: 1078 at 8 bits (256 entries), 54 at 24 or 32 bits.
    const uint32_t offBits = BMPFileHeaderSize + BMPInfoHeaderSize + BMPColorEntrySize * tableEntries;
    const uint32_t imageSize = uint32_t(size_t(FRowBytes) * size_t(FHeight));
    TBitmapFileHeader file;
    file.bfSize = offBits + imageSize;
    file.bfOffBits = offBits;
    TBitmapInfoHeader info;
    info.biWidth = FWidth;
    info.biHeight = FHeight;
    info.biBitCount = uint16_t(bits);
    info.biSizeImage = imageSize;
    info.biClrUsed = tableEntries;
    std::vector<uint8_t> head;
    // Headers and colour table go into one buffer and reach the stream in a single write.
    head.reserve(offBits);
    WriteBMPFileHeader(head, file);
    WriteBMPInfoHeader(head, info);
    for (uint32_t i = 0; i < tableEntries; ++i) {
        const TColor c = TableColor(int(i));
        WriteBMPColorEntry(head, {GetBValue(c), GetGValue(c), GetRValue(c), 0});
    }
    stream.WriteBuffer(head.data(), int64_t(head.size()));
    // Last row first, matching the positive biHeight, which marks the file as bottom-up.
    for (int32_t y = FHeight - 1; y >= 0; --y)
        stream.WriteBuffer(FPixels.data() + size_t(y) * size_t(FRowBytes), FRowBytes);
}

void TBitmap::SaveToFile(const std::string& fileName) const {
    TFileStream stream(fileName, TFileMode::fmCreate);
    SaveToStream(stream);
}

void TBitmap::LoadFromStream(TStream& stream) {
    const int64_t start = stream.Position();
    const int64_t available = stream.Size() - start;
    constexpr uint32_t headSize = BMPFileHeaderSize + BMPInfoHeaderSize;

    uint8_t head[headSize];
    const int64_t got = stream.Read(head, headSize);
    // A short read gives a shorter reader, so a file that ends early raises EReadError from the
    // first field past its end.
    TByteReader file(head, size_t(std::max<int64_t>(got, 0)), "BMP file header");
    // The signature alone first: a short file of another kind is named as such.
    TByteReader signature(file.Data(), file.Size(), "BMP file header");
    // Checked through a second reader so that file is still at offset 0 for ReadBMPFileHeader.
    if (signature.U8() != uint8_t(BMPSignature) || signature.U8() != uint8_t(BMPSignature >> 8))
        throw EInvalidGraphic("Not a BMP file (no \"BM\" signature)");
    const TBitmapFileHeader fileHeader = ReadBMPFileHeader(file);
    const uint32_t offBits = fileHeader.bfOffBits;
    // The size first, so that another header size is named even when the
    // file ends before 40 bytes of it.
    TByteReader info = file.Sub(std::min<size_t>(file.Remaining(), BMPInfoHeaderSize), "BMP info header");
    // Read through a separate reader so info stays at offset 0; a file with fewer than 4 bytes
    // here raises EReadError.
    const uint32_t infoSize = TByteReader(info.Data(), info.Size(), "BMP info header").U32LE();
    if (infoSize != BMPInfoHeaderSize)
        throw EInvalidGraphic("Unsupported BMP header size " + std::to_string(infoSize) +
                              " (only the 40-byte BITMAPINFOHEADER is read)");
    const TBitmapInfoHeader infoHeader = ReadBMPInfoHeader(info);
    const int32_t width = infoHeader.biWidth;
    const int32_t rawHeight = infoHeader.biHeight;
    const uint16_t planes = infoHeader.biPlanes;
    const uint16_t bitCount = infoHeader.biBitCount;
    const uint32_t compression = infoHeader.biCompression;
    const uint32_t clrUsed = infoHeader.biClrUsed;

    if (planes != 1) throw EInvalidGraphic("Unsupported BMP plane count " + std::to_string(planes));
    TPixelFormat format;
    switch (bitCount) {
        case 1: format = TPixelFormat::pf1bit; break;
        case 4: format = TPixelFormat::pf4bit; break;
        case 8: format = TPixelFormat::pf8bit; break;
        case 24: format = TPixelFormat::pf24bit; break;
        case 32: format = TPixelFormat::pf32bit; break;
        default: throw EInvalidGraphic("Unsupported BMP bit depth " + std::to_string(bitCount));
    }
    if (compression != BI_RGB)
        throw EInvalidGraphic("Unsupported BMP compression " + std::to_string(compression) +
                              " (only uncompressed files are read)");
    const bool topDown = rawHeight < 0;
    // Negated in 64 bits, so an INT32_MIN height cannot overflow before CheckSize rejects it.
    const int64_t height = topDown ? -int64_t(rawHeight) : int64_t(rawHeight);
    CheckSize(width, height);

    const bool indexed = IsIndexed(format);
    const uint32_t maxEntries = indexed ? 1u << bitCount : 0;
    // A biClrUsed of 0 means a full table, so an indexed file always gets at least 2 entries;
    // direct files skip any table.
    const uint32_t entries = !indexed ? 0 : clrUsed == 0 ? maxEntries : clrUsed;
    if (indexed && entries > maxEntries)
        throw EInvalidGraphic("Invalid BMP colour count " + std::to_string(clrUsed) + " for " +
                              std::to_string(bitCount) + " bits per pixel");
    // The pixel data may not start inside the colour table: 8 bits with 256 entries needs an
    // offset of at least 54 + 1024 = 1078.
    const int64_t tableEnd = int64_t(headSize) + BMPColorEntrySize * int64_t(entries);
    if (int64_t(offBits) < tableEnd)
        throw EInvalidGraphic("Invalid BMP pixel data offset " + std::to_string(offBits));
    const int64_t rowBytes = RowBytesFor(width, bitCount);
    const int64_t imageSize = rowBytes * height;
    // Tested against the bytes left in the stream before the body is allocated, so a truncated or
    // lying header fails without a large allocation.
    if (int64_t(offBits) + imageSize > available) throw EReadError("Unexpected end of BMP pixel data");

    // Colour table and pixel rows, read in one piece after the headers.
    std::vector<uint8_t> body(size_t(int64_t(offBits) + imageSize - headSize));
    stream.SetPosition(start + headSize);
    stream.ReadBuffer(body.data(), int64_t(body.size()));
    // Offsets in this reader count from the end of the headers, so it starts at file offset 54.
    TByteReader reader(body, "BMP data");

    std::unique_ptr<TPalette> palette;
    if (entries > 0) {
        std::vector<TPaletteEntry> colors(entries);
        for (auto& e : colors) {
            // The fourth byte of each table entry is not kept.
            const TRGBQuad q = ReadBMPColorEntry(reader);
            e.Blue = q.rgbBlue;
            e.Green = q.rgbGreen;
            e.Red = q.rgbRed;
        }
        palette = std::make_unique<TPalette>(std::move(colors));
    } else if (indexed) {
        palette = DefaultPalette(format);
    }
    // Skips any gap between the colour table and the pixel data.
    reader.Seek(size_t(int64_t(offBits) - headSize));
    std::vector<uint8_t> pixels(static_cast<size_t>(imageSize));
    for (int64_t i = 0; i < height; ++i) {
        // Stored row i lands at i when top-down, else at height - 1 - i: with height 3 the first
        // stored row becomes row 2.
        const int64_t y = topDown ? i : height - 1 - i;
        reader.Bytes(pixels.data() + size_t(y * rowBytes), size_t(rowBytes));
    }

    // Members are replaced only after every check and read has passed, so a failed load leaves the
    // bitmap unchanged.
    FPixels = std::move(pixels);
    FPalette = std::move(palette);
    FWidth = width;
    FHeight = int32_t(height);
    FRowBytes = int32_t(rowBytes);
    FPixelFormat = format;
    Changed();
}

void TBitmap::LoadFromFile(const std::string& fileName) {
    TFileStream stream(fileName, TFileMode::fmOpenRead);
    LoadFromStream(stream);
}

}  // namespace qv
