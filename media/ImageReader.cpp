#include "media/ImageReader.h"

#include <algorithm>
#include <cstring>

#include "platform/Bitmap.h"
#include "platform/ByteReader.h"

namespace qv {

namespace {

constexpr uint32_t BitsPerColorBitSet = uint32_t(1) << 24;
// Bounds of the JPEG marker walk.
constexpr int MaxJPEGSegments = 4096;
constexpr int MaxJPEGLoneMarkerBytes = 65536;

bool IsSupportedDepth(uint32_t bits) {
    return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

uint32_t LowBits(uint32_t width) { return width >= 32 ? 0xFFFFFFFFu : (uint32_t(1) << width) - 1; }

// A channel value of `width` bits scaled to 8 bits.
uint32_t ScaleTo8(uint32_t value, uint32_t width) {
    if (width >= 8) return value >> (width - 8);
    const uint32_t max = LowBits(width);
    return (value * 255 + max / 2) / max;
}

uint32_t IndexAt(const uint8_t* row, int64_t x, uint32_t bits) {
    switch (bits) {
    case 1: return (row[x >> 3] >> (7 - (x & 7))) & 1;
    case 4: return (x & 1) ? row[x >> 1] & 0x0F : row[x >> 1] >> 4;
    default: return row[x];
    }
}

void SetIndexAt(uint8_t* row, int64_t x, uint32_t bits, uint32_t value) {
    switch (bits) {
    case 1: {
        const uint8_t bit = uint8_t(0x80 >> (x & 7));
        row[x >> 3] = uint8_t(value ? row[x >> 3] | bit : row[x >> 3] & ~bit);
        break;
    }
    case 4:
        row[x >> 1] = (x & 1) ? uint8_t((row[x >> 1] & 0xF0) | (value & 0x0F))
                              : uint8_t((row[x >> 1] & 0x0F) | ((value & 0x0F) << 4));
        break;
    default: row[x] = uint8_t(value);
    }
}

// Raises EBMPError unless a buffer of this format can be made.
void CheckFormat(int64_t Width, int64_t Height, uint32_t BitCount, uint32_t RedBits, uint32_t GreenBits,
                 uint32_t BlueBits) {
    if (!IsSupportedDepth(BitCount)) throw EBMPError("Unsupported BMP bit count " + std::to_string(BitCount));
    if (Width <= 0) throw EBMPError("BMP width " + std::to_string(Width) + " is not positive");
    if (Height == 0 || Height <= INT32_MIN) throw EBMPError("BMP height " + std::to_string(Height) + " is invalid");
    const int64_t rows = Height < 0 ? -Height : Height;
    if (Width * rows > BMPMaxPixels)
        throw EBMPError("BMP picture of " + std::to_string(Width) + " x " + std::to_string(rows) +
                        " pixels is too large");
    if ((BitCount == 16 || BitCount == 32) && (RedBits | GreenBits | BlueBits) != 0) {
        if (RedBits == 0 || GreenBits == 0 || BlueBits == 0)
            throw EBMPError("BMP bit-field channel of zero width");
        if (RedBits + GreenBits + BlueBits > BitCount)
            throw EBMPError("BMP bit-field channels are wider than the pixel");
    }
}

}  // namespace

TBMPReader::TBMPReader() {
    FInfo.Header = TBitmapInfoHeader{};
    FInfo.Header.biSize = BMPInfoHeaderSize;
    FInfo.Header.biPlanes = 1;
}

TBMPReader::TBMPReader(const TBMPReader& other) { *this = other; }

TBMPReader& TBMPReader::operator=(const TBMPReader& other) {
    if (this == &other) return *this;
    FInfo = other.FInfo;
    FRowBytes = other.FRowBytes;
    FRowCount = other.FRowCount;
    FRowPadding = other.FRowPadding;
    FTopDown = other.FTopDown;
    FBlueBits = other.FBlueBits;
    FGreenBits = other.FGreenBits;
    FRedBits = other.FRedBits;
    FBits = other.FBits;
    BuildRowTable();
    return *this;
}

void TBMPReader::SetSize(int32_t Width, int32_t Height, uint8_t BitCount) {
    SetFormat(Width, Height, BitCount, 0, 0, 0);
}

void TBMPReader::SetFormat(int32_t Width, int32_t Height, uint8_t BitCount, uint8_t RedBits,
                           uint8_t GreenBits, uint8_t BlueBits) {
    // Without a display to ask, depth 0 means a 32-bit 8-8-8 buffer.
    if (BitCount == 0) {
        BitCount = 32;
        RedBits = GreenBits = BlueBits = 8;
    }
    CheckFormat(Width, Height, BitCount, RedBits, GreenBits, BlueBits);
    const int64_t rows = Height < 0 ? -int64_t(Height) : int64_t(Height);

    uint32_t compression = BI_RGB;
    if (BitCount == 16 || BitCount == 32) {
        if (RedBits == 0 && GreenBits == 0 && BlueBits == 0) {
            RedBits = GreenBits = BlueBits = BitCount == 16 ? 5 : 8;
        } else {
            compression = BI_BITFIELDS;
        }
        const uint32_t blue = LowBits(BlueBits);
        const uint32_t green = LowBits(uint32_t(GreenBits) + BlueBits) & ~blue;
        const uint32_t red = LowBits(uint32_t(RedBits) + GreenBits + BlueBits) & ~(blue | green);
        SetSlotMask(FInfo.Colors[0], red);
        SetSlotMask(FInfo.Colors[1], green);
        SetSlotMask(FInfo.Colors[2], blue);
    } else {
        RedBits = GreenBits = BlueBits = 0;
    }
    FInfo.Header.biCompression = compression;

    const bool topDown = Height < 0;
    if (!FBits.empty() && Width == FInfo.Header.biWidth && rows == FRowCount && topDown == FTopDown &&
        BitCount == FInfo.Header.biBitCount && RedBits == FRedBits && GreenBits == FGreenBits &&
        BlueBits == FBlueBits)
        return;

    const int64_t pixelBytes = (int64_t(Width) * BitCount + 7) / 8;
    const int64_t rowBytes = ((int64_t(Width) * BitCount + 31) / 32) * 4;
    const int64_t size = rowBytes * rows;  // at most 2^30 under BMPMaxPixels
    std::vector<uint8_t> bits(size_t(size), 0);

    FInfo.Header.biWidth = Width;
    FInfo.Header.biHeight = int32_t(rows);
    FInfo.Header.biBitCount = BitCount;
    FInfo.Header.biSizeImage = uint32_t(size);
    FRowCount = int32_t(rows);
    FTopDown = topDown;
    FRowBytes = int32_t(rowBytes);
    FRowPadding = int32_t(rowBytes - pixelBytes);
    FRedBits = RedBits;
    FGreenBits = GreenBits;
    FBlueBits = BlueBits;
    FBits = std::move(bits);
    BuildRowTable();
}

void TBMPReader::BuildRowTable() {
    FRowTable.assign(size_t(FRowCount), nullptr);
    for (int32_t i = 0; i < FRowCount; ++i) FRowTable[size_t(i)] = FBits.data() + size_t(i) * size_t(FRowBytes);
}

void TBMPReader::SetFormatFromHeader(const TBMPInfo& Info) {
    const TBMPInfo block = Info;
    const TBitmapInfoHeader& h = block.Header;
    uint8_t red = 0, green = 0, blue = 0;
    if ((h.biBitCount == 16 || h.biBitCount == 32) && h.biCompression == BI_BITFIELDS) {
        red = MaskWidth(SlotMask(block.Colors[0]));
        green = MaskWidth(SlotMask(block.Colors[1]));
        blue = MaskWidth(SlotMask(block.Colors[2]));
        if (red == 0 || green == 0 || blue == 0) throw EBMPError("BMP bit-field mask is zero");
    }
    CheckFormat(h.biWidth, h.biHeight, h.biBitCount, red, green, blue);
    if (h.biBitCount <= 8) {
        FInfo.Colors = block.Colors;
        for (uint32_t i = 0; i < (uint32_t(1) << h.biBitCount); ++i) FInfo.Colors[i].rgbReserved = 255;
    }
    SetFormat(h.biWidth, h.biHeight, uint8_t(h.biBitCount), red, green, blue);
}

uint8_t* TBMPReader::Row(int32_t i) {
    if (i < 0 || i >= FRowCount) throw ERangeError("BMP row index " + std::to_string(i) + " out of range");
    return FRowTable[size_t(i)];
}

const uint8_t* TBMPReader::Row(int32_t i) const { return const_cast<TBMPReader*>(this)->Row(i); }

uint8_t* TBMPReader::DisplayRow(int32_t r) {
    if (r < 0 || r >= FRowCount) throw ERangeError("BMP row index " + std::to_string(r) + " out of range");
    return FRowTable[size_t(FTopDown ? r : FRowCount - 1 - r)];
}

const uint8_t* TBMPReader::DisplayRow(int32_t r) const { return const_cast<TBMPReader*>(this)->DisplayRow(r); }

void TBMPReader::LoadFromFile(const std::string& FileName) {
    TFileStream stream(FileName, TFileMode::fmOpenRead);
    LoadFromStream(stream);
}

// Reading order: the headers (at most BMPMaxHeadBytes, one read), the checks
// of ReadBMPHeaders, the new buffer, then the pixel data at bfOffBits:
//   BI_RGB, BI_BITFIELDS: rows in storage order, straight into the buffer;
//     a short file fills the rows it reaches, the rest stay zero.
//   BI_RLE8, BI_RLE4: bfSize - bfOffBits bytes of run-length codes; when
//     bfSize is implausible (below the offset or past the end of the file),
//     everything up to the end of the file.
void TBMPReader::LoadFromBitmap(const TBitmap& Bitmap) {
    // The bitmap's own BMP form carries exactly what the reader keeps.
    TMemoryStream image;
    Bitmap.SaveToStream(image);
    image.SetPosition(0);
    LoadFromStream(image);
}

void TBMPReader::LoadFromStream(TStream& Stream) {
    const int64_t start = Stream.Position();
    const int64_t total = Stream.Size();
    const uint64_t available = total > start ? uint64_t(total - start) : 0;
    std::vector<uint8_t> head(size_t(std::min<uint64_t>(available, BMPMaxHeadBytes)));
    Stream.ReadBuffer(head.data(), int64_t(head.size()));
    TByteReader headReader(head, "BMP headers");
    const TBMPFileHeaders headers = ReadBMPHeaders(headReader, available);

    SetFormatFromHeader(headers.Info);

    const uint64_t offset = headers.File.bfOffBits;  // <= available, checked
    const uint64_t dataAvailable = available - offset;
    Stream.SetPosition(start + int64_t(offset));
    const uint32_t compression = headers.Info.Header.biCompression;
    if (compression == BI_RLE8 || compression == BI_RLE4) {
        const uint64_t fileSize = headers.File.bfSize;
        const uint64_t length = fileSize >= offset && fileSize <= available ? fileSize - offset : dataAvailable;
        std::vector<uint8_t> data(static_cast<size_t>(length));
        Stream.ReadBuffer(data.data(), int64_t(length));
        std::fill(FBits.begin(), FBits.end(), 0);
        DecodeRLE(data.data(), data.size(), compression == BI_RLE4);
    } else {
        const uint64_t length = std::min<uint64_t>(FBits.size(), dataAvailable);
        if (length < FBits.size()) std::fill(FBits.begin(), FBits.end(), 0);
        Stream.ReadBuffer(FBits.data(), int64_t(length));
        if (compression == BI_BITFIELDS) Repack(headers.Masks);
    }
}

// BI_RLE8 / BI_RLE4 codes, two bytes each, filling stored rows from row 0:
//   n>0, v       run of n pixels of v (RLE4: nibbles of v, high first, alternating)
//   0, 0         end of row        0, 1   end of picture
//   0, 2, dx, dy move right dx and up dy rows
//   0, n>=3      n literal pixels (RLE4: nibbles), padded to an even byte count
// Pixels at or past the row's width are dropped. A code cut short by the end
// of the data raises EReadError; data that end between codes end the picture.
void TBMPReader::DecodeRLE(const uint8_t* data, size_t size, bool fourBit) {
    TByteReader r(data, size, "BMP run-length data");
    const int64_t width = FInfo.Header.biWidth;
    const uint32_t bits = fourBit ? 4 : 8;
    int64_t x = 0;
    int64_t y = 0;
    while (y < FRowCount && !r.AtEnd()) {
        const uint8_t n = r.U8();
        const uint8_t v = r.U8();
        uint8_t* row = FRowTable[size_t(y)];
        if (n > 0) {
            const int64_t end = std::min<int64_t>(x + n, width);
            for (int64_t px = x; px < end; ++px)
                SetIndexAt(row, px, bits, fourBit ? (((px - x) & 1) ? v & 0x0F : v >> 4) : v);
            x += n;
            continue;
        }
        switch (v) {
        case 0:
            ++y;
            x = 0;
            break;
        case 1:
            return;
        case 2:
            x += r.U8();
            y += r.U8();
            break;
        default: {
            const size_t bytes = fourBit ? (size_t(v) + 1) / 2 : v;
            const uint8_t* p = r.Take(bytes);
            const int64_t end = std::min<int64_t>(x + v, width);
            for (int64_t px = x; px < end; ++px) {
                const int64_t k = px - x;
                SetIndexAt(row, px, bits, fourBit ? ((k & 1) ? p[k >> 1] & 0x0F : p[k >> 1] >> 4) : p[k]);
            }
            x += v;
            if ((bytes & 1) && !r.AtEnd()) r.Skip(1);
        }
        }
    }
}

// Moves each channel of a bit-field picture to the layout of the masks in
// colour slots 0..2 (blue lowest, green, red). For 32-bit pictures whose
// channels fit in 24 bits, a usable alpha mask becomes the fourth byte,
// scaled to 8 bits; other bits above the channels become 0.
void TBMPReader::Repack(const TBMPChannelMasks& masks) {
    const uint32_t bw = FBlueBits, gw = FGreenBits, rw = FRedBits;
    const uint32_t blue = LowBits(bw);
    const uint32_t green = LowBits(gw + bw) & ~blue;
    const uint32_t red = LowBits(rw + gw + bw) & ~(blue | green);
    const bool wide = FInfo.Header.biBitCount == 32;
    const bool alpha = wide && masks.Alpha != 0 && rw + gw + bw <= 24;
    if (masks.Red == red && masks.Green == green && masks.Blue == blue && (!alpha || masks.Alpha == 0xFF000000u))
        return;
    const uint32_t rs = MaskShift(masks.Red), gs = MaskShift(masks.Green), bs = MaskShift(masks.Blue);
    const uint32_t as = alpha ? MaskShift(masks.Alpha) : 0;
    const uint32_t aw = alpha ? MaskWidth(masks.Alpha) : 0;
    const int64_t width = FInfo.Header.biWidth;
    for (uint8_t* row : FRowTable) {
        for (int64_t x = 0; x < width; ++x) {
            uint8_t* p = row + x * (wide ? 4 : 2);
            uint32_t v = uint32_t(p[0]) | (uint32_t(p[1]) << 8);
            if (wide) v |= (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
            uint32_t out = ((v & masks.Blue) >> bs) | (((v & masks.Green) >> gs) << bw) |
                           (((v & masks.Red) >> rs) << (bw + gw));
            if (alpha) out |= ScaleTo8((v & masks.Alpha) >> as, aw) << 24;
            p[0] = uint8_t(out);
            p[1] = uint8_t(out >> 8);
            if (wide) {
                p[2] = uint8_t(out >> 16);
                p[3] = uint8_t(out >> 24);
            }
        }
    }
}

// Output: file header, 40-byte information header (negative height for a
// top-down buffer), the three masks for BI_BITFIELDS or 2^bits colour entries
// (fourth byte 0) for indexed pictures, then the rows in storage order.
void TBMPReader::SaveToStream(TStream& Stream) const {
    const TBitmapInfoHeader& h = FInfo.Header;
    if (FBits.empty()) throw EBMPError("BMP picture is empty");
    TBitmapInfoHeader out = h;
    out.biSize = BMPInfoHeaderSize;
    out.biPlanes = 1;
    out.biHeight = FTopDown ? -FRowCount : FRowCount;
    out.biClrUsed = h.biBitCount <= 8 ? uint32_t(1) << h.biBitCount : 0;
    out.biClrImportant = 0;
    const uint32_t extra = (h.biCompression == BI_BITFIELDS ? 3 : out.biClrUsed) * BMPColorEntrySize;
    TBitmapFileHeader file;
    file.bfOffBits = BMPFileHeaderSize + BMPInfoHeaderSize + extra;
    file.bfSize = uint32_t(file.bfOffBits + uint64_t(FBits.size()));
    std::vector<uint8_t> bytes;
    WriteBMPFileHeader(bytes, file);
    WriteBMPInfoHeader(bytes, out);
    if (h.biCompression == BI_BITFIELDS) {
        // A mask slot's four bytes are the mask, little-endian.
        for (size_t i = 0; i < 3; ++i) WriteBMPColorEntry(bytes, FInfo.Colors[i]);
    } else {
        for (uint32_t i = 0; i < out.biClrUsed; ++i) {
            TRGBQuad q = FInfo.Colors[i];
            q.rgbReserved = 0;
            WriteBMPColorEntry(bytes, q);
        }
    }
    Stream.WriteBuffer(bytes.data(), int64_t(bytes.size()));
    Stream.WriteBuffer(FBits.data(), int64_t(FBits.size()));
}

uint32_t TBMPReader::CountUsedColors() {
    const uint32_t bits = FInfo.Header.biBitCount;
    const int64_t width = FInfo.Header.biWidth;
    if (FBits.empty()) return 0;
    if (bits <= 8) {
        const uint32_t all = uint32_t(1) << bits;
        std::array<bool, BMPMaxColors> used{};
        uint32_t count = 0;
        for (const uint8_t* row : FRowTable)
            for (int64_t x = 0; x < width; ++x) {
                const uint32_t i = IndexAt(row, x, bits);
                if (!used[i]) {
                    used[i] = true;
                    if (++count == all) return all;
                }
            }
        std::array<uint8_t, BMPMaxColors> map{};
        uint32_t k = 0;
        bool moves = false;
        for (uint32_t j = 0; j < all; ++j) {
            if (!used[j]) continue;
            map[j] = uint8_t(k);
            if (j != k) {
                FInfo.Colors[k] = FInfo.Colors[j];
                moves = true;
            }
            ++k;
        }
        if (moves)
            for (uint8_t* row : FRowTable)
                for (int64_t x = 0; x < width; ++x) {
                    const uint32_t j = IndexAt(row, x, bits);
                    if (map[j] != j) SetIndexAt(row, x, bits, map[j]);
                }
        return count;
    }
    if (bits == 16) {
        std::vector<bool> seen(65536, false);
        uint32_t count = 0;
        for (const uint8_t* row : FRowTable)
            for (int64_t x = 0; x < width; ++x) {
                const uint32_t v = uint32_t(row[2 * x]) | (uint32_t(row[2 * x + 1]) << 8);
                if (!seen[v]) {
                    seen[v] = true;
                    ++count;
                }
            }
        return count;
    }
    if (bits == 24 || bits == 32) {
        std::vector<uint64_t> seen(BitsPerColorBitSet / 64, 0);
        const int64_t step = bits / 8;
        uint32_t count = 0;
        for (const uint8_t* row : FRowTable)
            for (int64_t x = 0; x < width; ++x) {
                const uint8_t* p = row + x * step;
                const uint32_t v = (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
                uint64_t& word = seen[v >> 6];
                const uint64_t bit = uint64_t(1) << (v & 63);
                if (!(word & bit)) {
                    word |= bit;
                    ++count;
                }
            }
        return count;
    }
    return 0;
}

// JPEG markers walked here: FFD8 (start of image), then segments FF m with a
// big-endian 16-bit length L that counts itself; FF fill bytes and the lone
// markers 01 and D0..D7 carry no length. SOF0/SOF1/SOF2 segments hold:
// L, precision (1 byte), height (u16 BE), width (u16 BE), ...
bool ReadJPEGSize(TStream& Stream, uint16_t& Width, uint16_t& Height, bool* Progressive) {
    auto readByte = [&](uint8_t& b) { return Stream.Read(&b, 1) == 1; };
    uint8_t soi[2];
    if (Stream.Read(soi, 2) != 2 || soi[0] != 0xFF || soi[1] != 0xD8) return false;
    uint8_t c = 0;
    if (!readByte(c)) return false;
    const int64_t size = Stream.Size();
    int segments = 0;
    int loneBytes = 0;
    while (c == 0xFF) {
        uint8_t m = 0;
        if (!readByte(m)) return false;
        if (m == 0xFF || m == 0x01 || (m >= 0xD0 && m <= 0xD7)) {
            if (++loneBytes > MaxJPEGLoneMarkerBytes) return false;
            continue;  // as if FF had been read
        }
        if (m == 0xC0 || m == 0xC1 || m == 0xC2) {
            uint8_t f[7];
            if (Stream.Read(f, 7) != 7) return false;
            Height = uint16_t((f[3] << 8) | f[4]);
            Width = uint16_t((f[5] << 8) | f[6]);
            if (Progressive) *Progressive = m == 0xC2;
            return true;
        }
        uint8_t len[2];
        if (Stream.Read(len, 2) != 2) return false;
        const int64_t length = (int64_t(len[0]) << 8) | len[1];
        if (length < 2 || ++segments > MaxJPEGSegments) return false;
        if (Stream.Position() + (length - 2) >= size) return false;
        Stream.Seek(length - 2, TSeekOrigin::soCurrent);
        if (!readByte(c)) return false;
    }
    return false;
}

bool ReadJPEGSize(const std::string& FileName, uint16_t& Width, uint16_t& Height, bool* Progressive) {
    TFileStream stream(FileName, TFileMode::fmOpenRead);
    return ReadJPEGSize(stream, Width, Height, Progressive);
}

}  // namespace qv
