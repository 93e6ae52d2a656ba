/*
 * Builds the byte payload of a lossless bitmap tag from a parsed BMP picture, either whole or
 * strip by strip into one zlib stream. TRowLayout is what turns picture rows into payload bytes.
 * Its WriteTable emits the colour table of indexed pictures and WriteRows converts a range of
 * rows, both into memory the caller sizes with LosslessTableBytes and LosslessRowBytes.
 * LosslessPayload fills a single buffer, while Compress either deflates that buffer or reuses one
 * strip buffer for each run of rows. Either way the table comes first and the rows follow in the
 * same order. The unique_ptr overload lets Compress drop the reader once no more rows are needed.
 */
#include "movie/LosslessPayload.h"

#include <algorithm>
#include <memory>

#include "movie/FlashObject.h"
#include "platform/Types.h"

namespace qv {

namespace {

// A shift by 32 is undefined for uint32_t, hence the special case; width 5 gives 0x1F.
uint32_t LowMask(uint32_t width) { return width >= 32 ? 0xFFFFFFFFu : (uint32_t(1) << width) - 1; }

// A channel of `width` bits scaled to `to` bits (replicating the high bits).
uint32_t ScaleChannel(uint32_t value, uint32_t width, uint32_t to) {
    if (width == 0) return 0;
    if (width == to) return value;
    if (width > to) return value >> (width - to);
    // Widening repeats the value's bits down the result: 5-bit 0b10110 to 8 bits is 0xB0 from the
    // shift by 3, then 0x05 from the shift right by 2, giving 0xB5; narrowing above just drops the
    // low bits.
    uint32_t out = 0;
    int shift = int(to);
    while (shift > 0) {
        shift -= int(width);
        out |= shift >= 0 ? value << shift : value >> -shift;
    }
    return out & LowMask(to);
}

// Colour byte premultiplied by alpha, halves to even. Opaque and clear
// pixels, nearly all there are, skip the division.
uint8_t Premultiply(uint8_t c, uint8_t a) {
    if (a == 255) return c;
    if (a == 0) return 0;
    // For example, c 200 at a 128 gives 25600/255 = 100.39, so 100.
    return uint8_t(DivRoundHalfEven(int64_t(c) * a, 255));
}

// Lays out pictures rows [first, last) into out, LosslessRowBytes apart.
class TRowLayout {
public:
    // The alpha scan runs once here, since it may read the whole picture; the other formats never
    // consult FAnyAlpha.
    TRowLayout(const TBMPReader& reader, const TLosslessLayout& layout)
        : FReader(reader), FLayout(layout), FRowBytes(LosslessRowBytes(layout)) {
        if (layout.BitmapFormat == kFlashBitmap32) FAnyAlpha = AnyAlpha();
    }

    size_t RowBytes() const { return FRowBytes; }

    void WriteTable(uint8_t* out) const {
        // Only indexed pictures have a table, so for the others out may have no room; reads
        // Palette() entries 0..ColorCount-1.
        if (FLayout.BitmapFormat != kFlashBitmapIndexed) return;
        for (uint32_t i = 0; i < FLayout.ColorCount; ++i) {
            const TRGBQuad& c = FReader.Palette()[i];
            *out++ = c.rgbRed;
            *out++ = c.rgbGreen;
            *out++ = c.rgbBlue;
            if (FLayout.HasAlpha) *out++ = c.rgbReserved;
        }
    }

    void WriteRows(uint32_t first, uint32_t last, uint8_t* out) const {
        // y counts from the top; out advances FRowBytes per row, so it needs (last-first)*RowBytes
        // bytes.
        for (uint32_t y = first; y < last; ++y, out += FRowBytes) WriteRow(FReader.DisplayRow(int32_t(y)), out);
    }

private:
    // A 32-bit picture whose fourth bytes are all 0 carries no alpha: opaque,
    // unless its alpha is said to be used. Channels wider than 8 bits leave
    // no room for alpha: opaque.
    bool AnyAlpha() const {
        const TBMPReader& r = FReader;
        if (r.BlueBits() + r.GreenBits() + r.RedBits() > 24) return false;
        if (FLayout.AlphaAlwaysUsed) return true;
        for (uint32_t y = 0; y < FLayout.Height; ++y) {
            const uint8_t* row = r.DisplayRow(int32_t(y));
            for (uint32_t x = 0; x < FLayout.Width; ++x)
                if (row[4 * x + 3] != 0) return true;
        }
        return false;
    }

    void WriteRow(const uint8_t* row, uint8_t* o) const {
        const TBMPReader& r = FReader;
        const uint32_t w = FLayout.Width;
        switch (FLayout.BitmapFormat) {
            case kFlashBitmapIndexed: {
                const uint8_t bits = r.BitCount();
                for (uint32_t x = 0; x < w; ++x) {
                    // 4-bit pixels take the high nibble first; the 1-bit branch takes the high bit
                    // first, so x 10 reads bit 5 of row[1]; any bit count other than 8 or 4 is
                    // read as 1-bit.
                    if (bits == 8) o[x] = row[x];
                    else if (bits == 4) o[x] = (x & 1) ? row[x / 2] & 0x0F : row[x / 2] >> 4;
                    else o[x] = (row[x / 8] >> (7 - (x & 7))) & 1;
                }
                // Padding up to PaddedWidth is zeroed every time, since the strip buffer is reused
                // with old bytes in it.
                std::fill(o + w, o + FRowBytes, uint8_t(0));
                break;
            }
            case kFlashBitmap16: {
                // Pixels are repacked to 5-5-5 whatever the file's channel widths.
                const uint32_t bw = r.BlueBits(), gw = r.GreenBits(), rw = r.RedBits();
                for (uint32_t x = 0; x < w; ++x) {
                    // File pixels are little-endian.
                    const uint32_t v = uint32_t(row[2 * x]) | (uint32_t(row[2 * x + 1]) << 8);
                    // For 5-5-5 input only the unused top bit is cleared; for 5-6-5, green's low
                    // bit is dropped by ScaleChannel.
                    uint32_t out16 = v & 0x7FFF;
                    if (bw != 5 || gw != 5 || rw != 5) {
                        const uint32_t b = ScaleChannel(v & LowMask(bw), bw, 5);
                        const uint32_t g = ScaleChannel((v >> bw) & LowMask(gw), gw, 5);
                        const uint32_t rr = ScaleChannel((v >> (bw + gw)) & LowMask(rw), rw, 5);
                        out16 = (rr << 10) | (g << 5) | b;
                    }
                    // The payload wants the high byte first.
                    o[2 * x] = uint8_t(out16 >> 8);
                    o[2 * x + 1] = uint8_t(out16);
                }
                std::fill(o + 2 * size_t(w), o + FRowBytes, uint8_t(0));
                break;
            }
            // BMP stores blue, green, red; no padding, since the row is exactly Width*4 bytes.
            case kFlashBitmap24:
                for (uint32_t x = 0; x < w; ++x, o += 4) {
                    o[0] = 255;
                    o[1] = row[3 * x + 2];
                    o[2] = row[3 * x + 1];
                    o[3] = row[3 * x];
                }
                break;
            case kFlashBitmap32: {
                const uint32_t bw = r.BlueBits(), gw = r.GreenBits(), rw = r.RedBits();
                // With 8-8-8 the bytes are read directly; other masks decode the whole
                // little-endian 32-bit value.
                const bool plain = bw == 8 && gw == 8 && rw == 8;
                for (uint32_t x = 0; x < w; ++x, o += 4) {
                    const uint8_t* p = row + 4 * x;
                    uint8_t cr = p[2], cg = p[1], cb = p[0];
                    if (!plain) {
                        const uint32_t v = uint32_t(p[0]) | (uint32_t(p[1]) << 8) |
                                           (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
                        cb = uint8_t(ScaleChannel(v & LowMask(bw), bw, 8));
                        cg = uint8_t(ScaleChannel((v >> bw) & LowMask(gw), gw, 8));
                        cr = uint8_t(ScaleChannel((v >> (bw + gw)) & LowMask(rw), rw, 8));
                    }
                    // A picture judged alpha-free is written fully opaque.
                    const uint8_t a = FAnyAlpha ? p[3] : 255;
                    o[0] = a;
                    if (a == 255) {  // the common case: nothing to scale
                        o[1] = cr;
                        o[2] = cg;
                        o[3] = cb;
                    } else {  // alpha 0 gives four zero bytes
                        o[1] = Premultiply(cr, a);
                        o[2] = Premultiply(cg, a);
                        o[3] = Premultiply(cb, a);
                    }
                }
                break;
            }
        }
    }

    const TBMPReader& FReader;
    const TLosslessLayout& FLayout;
    size_t FRowBytes;
    bool FAnyAlpha = false;
};

// Refuses any value other than the four formats, including the default 0.
void CheckFormat(const TLosslessLayout& layout) {
    switch (layout.BitmapFormat) {
        case kFlashBitmapIndexed: case kFlashBitmap16: case kFlashBitmap24: case kFlashBitmap32: return;
        default: throw EFlashError("Image has no bitmap format");
    }
}

// The whole payload for one piece; strips through zlib otherwise. The
// picture in *owned (when given) is let go once the payload no longer needs
// it: before a one-piece compression, after the last strip.
std::vector<uint8_t> Compress(const TBMPReader& reader, const TLosslessLayout& layout, size_t stripBytes,
                              std::unique_ptr<TBMPReader>* owned) {
    // For example, with stripBytes 1,000,000 and a 1000-pixel 32-bit picture 600 rows high, total
    // is 2,400,000, so it goes in strips of 250, 250 and 100 rows.
    CheckFormat(layout);
    const size_t table = LosslessTableBytes(layout);
    const size_t rowBytes = LosslessRowBytes(layout);
    const size_t total = table + rowBytes * layout.Height;
    if (total <= stripBytes) {
        std::vector<uint8_t> pixels = LosslessPayload(reader, layout);
        if (owned) owned->reset();
        return DeflatePayload(pixels.data(), pixels.size());
    }
    const TRowLayout rows(reader, layout);
    // At least one row even when a row exceeds stripBytes, at most Height; max(rowBytes, 1) avoids
    // dividing by zero.
    const uint32_t stripRows = uint32_t(std::clamp<size_t>(stripBytes / std::max<size_t>(rowBytes, 1), 1,
                                                           layout.Height));
    // One buffer serves the table first and then each strip, so it is sized for the larger of the
    // two.
    std::vector<uint8_t> strip(std::max(table, rowBytes * stripRows));
    TPayloadDeflateStream z;
    if (table > 0) {
        rows.WriteTable(strip.data());
        z.Append(strip.data(), table);
    }
    for (uint32_t y = 0; y < layout.Height; y += stripRows) {
        const uint32_t last = std::min<uint32_t>(layout.Height, y + stripRows);
        rows.WriteRows(y, last, strip.data());
        z.Append(strip.data(), rowBytes * (last - y));
    }
    // The reader must not be touched after this reset; the one-piece path resets only after its
    // payload is built.
    if (owned) owned->reset();
    // The strip memory is released before Finish produces the output.
    strip = {};
    return z.Finish();
}

}  // namespace

// Indexed rows pad to PaddedWidth bytes and 16-bit rows to PaddedWidth*2; with PaddedWidth 4, a
// 3-pixel 16-bit row takes 8 bytes. The other formats use four unpadded bytes per pixel.
size_t LosslessRowBytes(const TLosslessLayout& layout) {
    switch (layout.BitmapFormat) {
        case kFlashBitmapIndexed: return layout.PaddedWidth;
        case kFlashBitmap16: return size_t(layout.PaddedWidth) * 2;
        default: return size_t(layout.Width) * 4;
    }
}

size_t LosslessTableBytes(const TLosslessLayout& layout) {
    if (layout.BitmapFormat != kFlashBitmapIndexed) return 0;
    // For example, 16 colours with alpha take 64 bytes.
    return size_t(layout.ColorCount) * (layout.HasAlpha ? 4 : 3);
}

std::vector<uint8_t> LosslessPayload(const TBMPReader& reader, const TLosslessLayout& layout) {
    CheckFormat(layout);
    const TRowLayout rows(reader, layout);
    const size_t table = LosslessTableBytes(layout);
    // Sized exactly to the table plus every row, which WriteTable and WriteRows fill in full.
    std::vector<uint8_t> out(table + rows.RowBytes() * layout.Height);
    rows.WriteTable(out.data());
    rows.WriteRows(0, layout.Height, out.data() + table);
    return out;
}

std::vector<uint8_t> CompressLosslessPayload(const TBMPReader& reader, const TLosslessLayout& layout,
                                             size_t stripBytes) {
    return Compress(reader, layout, stripBytes, nullptr);
}

std::vector<uint8_t> CompressLosslessPayload(std::unique_ptr<TBMPReader> reader,
                                             const TLosslessLayout& layout, size_t stripBytes) {
    // A null reader is refused before Compress could dereference it.
    if (!reader) throw EFlashError("Image has no BMP picture to encode");
    const TBMPReader& r = *reader;
    // r is bound before the unique_ptr is handed over, and it dangles once Compress resets the
    // pointer.
    return Compress(r, layout, stripBytes, &reader);
}

}  // namespace qv
