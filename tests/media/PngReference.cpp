/*
 * Decodes a non-interlaced PNG file into 16-bit RGBA samples that tests can compare against.
 * LoadPng reads the whole file, checks the 8-byte signature, then walks the chunks until IEND,
 * keeping the IHDR fields, the palette, the tRNS bytes and the concatenated IDAT data. It inflates
 * the IDAT data with one zlib call and then takes each scanline in two steps: it undoes the row
 * filter against the previous decoded row (prev and cur are swapped after each row), then unpacks
 * the samples into RGBA. Problems it detects raise std::runtime_error.
 */
#include "tests/media/PngReference.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <zlib.h>

#include "platform/ByteReader.h"

namespace qv::test {

namespace {

// Paeth predictor: a is left, b is above, c is upper-left; returns whichever is closest to a+b-c,
// with ties going to a, then b. For a=10, b=20, c=15: p=15, pa=5, pb=5, pc=0, so it returns c.
int Paeth(int a, int b, int c) {
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    if (pa <= pb && pa <= pc) return a;
    return pb <= pc ? b : c;
}

}  // namespace

TPngPicture LoadPng(const std::string& fileName) {
    std::ifstream in(fileName, std::ios::binary);
    if (!in) throw std::runtime_error("cannot open " + fileName);
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    TByteReader r(file, "PNG");
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    for (uint8_t b : signature)
        if (r.U8() != b) throw std::runtime_error("not a PNG: " + fileName);

    TPngPicture pic;
    int bitDepth = 0, colorType = 0;
    std::vector<uint8_t> idat, palette, paletteAlpha;
    for (;;) {
        const uint32_t length = r.U32BE();
        const uint32_t type = r.U32BE();
        // The sub-reader is cut before the CRC, so r moves past the body whatever the chunk type,
        // and unknown chunks are skipped without being read.
        TByteReader chunk = r.Sub(length, "PNG chunk");
        r.Skip(4);  // CRC
        if (type == 0x49484452) {  // IHDR
            pic.Width = int(chunk.U32BE());
            pic.Height = int(chunk.U32BE());
            bitDepth = chunk.U8();
            colorType = chunk.U8();
            // Skips the compression and filter method bytes; the byte after them is the interlace
            // method.
            chunk.Skip(2);
            if (chunk.U8() != 0) throw std::runtime_error("interlaced PNG: " + fileName);
        } else if (type == 0x504C5445) {  // PLTE
            palette = chunk.Bytes(length);
        } else if (type == 0x74524E53) {  // tRNS
            paletteAlpha = chunk.Bytes(length);  // per index, or a colour key for types 0 and 2
        } else if (type == 0x49444154) {  // IDAT
            // IDAT chunks are appended because together they form a single zlib stream.
            const uint8_t* p = chunk.Take(length);
            idat.insert(idat.end(), p, p + length);
        } else if (type == 0x49454E44) {  // IEND
            break;
        }
    }
    // Channels per colour type: 0 grey, 2 RGB, 3 palette index, 4 grey+alpha, 6 RGBA; types 1 and
    // 5 map to 0 and are rejected.
    static const int channelsOf[7] = {1, 0, 3, 1, 2, 0, 4};
    if (colorType > 6 || channelsOf[colorType] == 0) throw std::runtime_error("bad PNG colour type");
    const int channels = channelsOf[colorType];
    const size_t bitsPerPixel = size_t(channels) * bitDepth;
    // Row bytes round up, e.g. width 5 at 2-bit grey is 10 bits, so 2 bytes; bpp is at least 1, so
    // filters at sub-byte depths look one byte back.
    const size_t stride = (size_t(pic.Width) * bitsPerPixel + 7) / 8;
    const size_t bpp = std::max<size_t>(1, bitsPerPixel / 8);
    // Each row is preceded by a filter-type byte, and the inflated size must match exactly or the
    // file is rejected.
    std::vector<uint8_t> raw((stride + 1) * size_t(pic.Height));
    uLongf rawSize = raw.size();
    if (uncompress(raw.data(), &rawSize, idat.data(), idat.size()) != Z_OK || rawSize != raw.size())
        throw std::runtime_error("bad PNG data: " + fileName);

    // prev starts as zeros, so the first row's "above" bytes are 0.
    std::vector<uint8_t> prev(stride, 0), cur(stride);
    pic.Depth = bitDepth == 16 ? 16 : 8;
    pic.RGBA.resize(size_t(pic.Width) * pic.Height * 4);
    for (int y = 0; y < pic.Height; ++y) {
        const uint8_t* line = raw.data() + size_t(y) * (stride + 1);
        const uint8_t filter = line[0];
        for (size_t i = 0; i < stride; ++i) {
            // Neighbours outside the row count as 0; sums are done in int and cut to uint8 on
            // store, giving the modulo-256 arithmetic filters need, and unknown filter types leave
            // bytes unchanged.
            const int a = i >= bpp ? cur[i - bpp] : 0, b = prev[i], c = i >= bpp ? prev[i - bpp] : 0;
            int v = line[1 + i];
            switch (filter) {
            case 1: v += a; break;
            case 2: v += b; break;
            case 3: v += (a + b) / 2; break;
            case 4: v += Paeth(a, b, c); break;
            default: break;
            }
            cur[i] = uint8_t(v);
        }
        // Sub-byte samples are packed high bits first: at depth 2, index 5 is bit 10, so byte 1
        // shifted right by 8-2-2=4.
        auto sample = [&](size_t index) -> uint32_t {  // index-th sample of the row
            if (bitDepth == 16) return (uint32_t(cur[index * 2]) << 8) | cur[index * 2 + 1];
            if (bitDepth == 8) return cur[index];
            const size_t bit = index * bitDepth;
            return (cur[bit / 8] >> (8 - bitDepth - bit % 8)) & ((1u << bitDepth) - 1);
        };
        const uint32_t maxSample = (1u << bitDepth) - 1;
        const uint32_t full = pic.Depth == 16 ? 65535 : 255;
        for (int x = 0; x < pic.Width; ++x) {
            uint16_t* out = &pic.RGBA[(size_t(y) * pic.Width + x) * 4];
            const size_t s = size_t(x) * channels;
            // Sub-8-bit grey is stretched to 0..255 with rounding: at depth 4, value 7 gives
            // (1785+7)/15 = 119.
            auto scaled = [&](uint32_t v) { return uint16_t(bitDepth >= 8 ? v : (v * 255 + maxSample / 2) / maxSample); };
            switch (colorType) {
            case 0:
            case 2: {
                // A colour key needs tRNS of 2 bytes (grey) or 6 (RGB), one big-endian value per
                // channel; the && stops paletteAlpha being indexed when its size does not match.
                bool keyed = paletteAlpha.size() == size_t(colorType == 0 ? 2 : 6);
                for (int k = 0; k < (colorType == 0 ? 1 : 3); ++k) {
                    const uint32_t v = sample(s + k);
                    keyed = keyed && v == ((uint32_t(paletteAlpha[k * 2]) << 8) | paletteAlpha[k * 2 + 1]);
                    out[k] = colorType == 0 ? scaled(v) : uint16_t(v);
                }
                if (colorType == 0) out[1] = out[2] = out[0];
                // A pixel is transparent only if every channel equals the key; otherwise alpha is
                // 255 or 65535.
                out[3] = keyed ? 0 : uint16_t(full);
                break;
            }
            case 3: {
                const uint32_t i = sample(s);
                // Palette entries are 8-bit; indices without a tRNS entry are opaque.
                if (i * 3 + 2 >= palette.size()) throw std::runtime_error("PNG index past palette");
                for (int k = 0; k < 3; ++k) out[k] = palette[i * 3 + k];
                out[3] = i < paletteAlpha.size() ? paletteAlpha[i] : 255;
                break;
            }
            // Grey+alpha and RGBA samples are copied unscaled, as their depths are 8 or 16.
            case 4: out[0] = out[1] = out[2] = uint16_t(sample(s)); out[3] = uint16_t(sample(s + 1)); break;
            case 6: for (int k = 0; k < 4; ++k) out[k] = uint16_t(sample(s + k)); break;
            }
        }
        std::swap(prev, cur);
    }
    return pic;
}

}  // namespace qv::test
