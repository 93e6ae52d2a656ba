// The payload of a lossless bitmap tag laid out from a BMP picture, before
// zlib compression; rows from the top of the picture down, pixels left to
// right:
//   format 3 (1, 4, 8 bits): colour table of ColorCount entries, each
//            R, G, B (and A when HasAlpha); then per row one index byte per
//            pixel and PaddedWidth - Width zero bytes
//   format 4 (16 bits):      per pixel 0RRRRRGG GGGBBBBB, high byte first;
//            (PaddedWidth - Width) * 2 zero bytes per row
//   format 5 (24 bits):      per pixel 255, R, G, B
//   format 1 (32 bits):      per pixel A, R, G, B with the colours
//            premultiplied by A; written as format 5 in DefineBitsLossless2
//
// A payload up to stripBytes long is laid out whole and compressed in one
// piece; a longer one is laid out and compressed in strips of whole rows of
// at most stripBytes (one row when a row is longer), so that the laid-out
// payload never exists whole. Both give the same payload once inflated.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "media/ImageReader.h"
#include "swf/PayloadDeflate.h"

namespace qv {

// BitmapFormat values of an image (1 is our own code for 32-bit pictures).
constexpr uint8_t kFlashBitmap32 = 1;
constexpr uint8_t kFlashBitmapIndexed = 3;
constexpr uint8_t kFlashBitmap16 = 4;
constexpr uint8_t kFlashBitmap24 = 5;

// What a lossless payload's layout depends on besides the pixels.
struct TLosslessLayout {
    uint16_t Width = 0;
    uint16_t Height = 0;
    uint32_t PaddedWidth = 0;  // Width rounded up: 65536 for 65535
    uint32_t ColorCount = 0;
    uint8_t BitmapFormat = 0;
    bool HasAlpha = false;
    bool AlphaAlwaysUsed = false;
};

// Bytes of one laid-out row; the colour table's bytes (format 3 only).
size_t LosslessRowBytes(const TLosslessLayout& layout);
size_t LosslessTableBytes(const TLosslessLayout& layout);

// The whole laid-out payload, uncompressed. Raises EFlashError for a layout
// without a bitmap format.
std::vector<uint8_t> LosslessPayload(const TBMPReader& reader, const TLosslessLayout& layout);

// The payload laid out and compressed as one zlib stream.
std::vector<uint8_t> CompressLosslessPayload(const TBMPReader& reader, const TLosslessLayout& layout,
                                             size_t stripBytes = kPayloadStripBytes);
// The same, letting the picture go as soon as the payload no longer needs it.
std::vector<uint8_t> CompressLosslessPayload(std::unique_ptr<TBMPReader> reader, const TLosslessLayout& layout,
                                             size_t stripBytes = kPayloadStripBytes);

}  // namespace qv
