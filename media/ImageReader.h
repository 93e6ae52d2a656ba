// TBMPReader: a Windows bitmap held as header, colour table and pixel rows in
// the order the file stores them; and ReadJPEGSize, the JPEG size probe.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "media/BMPHeaders.h"
#include "platform/Stream.h"

namespace qv {

class TBitmap;

// An index out of range of the reader's rows.
class ERangeError : public Exception {
public:
    using Exception::Exception;
};

// Pixels live in a plain buffer of our own. Rows are RowBytes apart (a
// multiple of 4) and keep the BMP layout: 1-bit pixels most significant bit
// first, 4-bit high nibble first, 8-bit indices, 16-bit little-endian words,
// 24-bit blue-green-red, 32-bit blue-green-red-fourth byte. 16- and 32-bit
// pixels always have blue in the lowest bits, green above and red above green,
// with the widths BlueBits, GreenBits, RedBits; files with other mask layouts
// are repacked on load.
//
// Height() and Header().biHeight are the positive row count; TopDown() says
// whether stored row 0 is the top (true) or the bottom (false) of the picture.
// DisplayRow(r) gives picture row r counted from the top in either case.
class TBMPReader {
public:
    TBMPReader();
    TBMPReader(const TBMPReader& other);
    TBMPReader& operator=(const TBMPReader& other);

    // A new empty (zeroed) buffer of this geometry; negative Height makes a
    // top-down buffer. BitCount 0 means 32-bit 8-8-8. Channel widths apply to
    // 16 and 32 bits: all 0 gives the defaults (5-5-5, 8-8-8, plain BI_RGB),
    // otherwise BI_BITFIELDS. The same geometry again keeps the buffer and its
    // pixels. Raises EBMPError for unsupported or implausible formats.
    void SetFormat(int32_t Width, int32_t Height, uint8_t BitCount, uint8_t RedBits,
                   uint8_t GreenBits, uint8_t BlueBits);
    void SetSize(int32_t Width, int32_t Height, uint8_t BitCount);
    // Geometry, depth, channel widths (from the masks in colour slots 0..2
    // when the block says BI_BITFIELDS) and colour table from the block.
    void SetFormatFromHeader(const TBMPInfo& Info);

    void LoadFromFile(const std::string& FileName);
    // Reads a BMP file from the stream's position to its end.
    void LoadFromStream(TStream& Stream);
    // The picture of a platform bitmap: its depth, colour table and pixels.
    void LoadFromBitmap(const TBitmap& Bitmap);
    // Writes the picture as an uncompressed BMP file with a 40-byte header.
    void SaveToStream(TStream& Stream) const;

    // Colours the pixels really use. For 1, 4 and 8 bits it also compacts
    // the colour table to the used entries, renumbering the pixels.
    uint32_t CountUsedColors();

    const TBitmapInfoHeader& Header() const { return FInfo.Header; }
    int32_t Width() const { return FInfo.Header.biWidth; }
    int32_t Height() const { return FRowCount; }
    uint8_t BitCount() const { return uint8_t(FInfo.Header.biBitCount); }
    bool TopDown() const { return FTopDown; }
    uint8_t RedBits() const { return FRedBits; }
    uint8_t GreenBits() const { return FGreenBits; }
    uint8_t BlueBits() const { return FBlueBits; }

    // The 256 colour entries (blue, green, red, fourth byte); writable.
    TRGBQuad* Palette() { return FInfo.Colors.data(); }
    const TRGBQuad* Palette() const { return FInfo.Colors.data(); }

    int32_t RowBytes() const { return FRowBytes; }
    int32_t RowCount() const { return FRowCount; }
    int32_t RowPadding() const { return FRowPadding; }
    uint8_t* Bits() { return FBits.data(); }
    const uint8_t* Bits() const { return FBits.data(); }
    // Entry i starts the i-th stored row.
    const std::vector<uint8_t*>& RowTable() const { return FRowTable; }
    // Stored row i and picture row r from the top; raise ERangeError when out
    // of range.
    uint8_t* Row(int32_t i);
    const uint8_t* Row(int32_t i) const;
    uint8_t* DisplayRow(int32_t r);
    const uint8_t* DisplayRow(int32_t r) const;

private:
    void BuildRowTable();
    void DecodeRLE(const uint8_t* data, size_t size, bool fourBit);
    void Repack(const TBMPChannelMasks& masks);

    TBMPInfo FInfo;
    int32_t FRowBytes = 0;
    int32_t FRowCount = 0;
    int32_t FRowPadding = 0;
    bool FTopDown = false;
    uint8_t FBlueBits = 0;
    uint8_t FGreenBits = 0;
    uint8_t FRedBits = 0;
    std::vector<uint8_t> FBits;
    std::vector<uint8_t*> FRowTable;
};

// Pixel size of a JPEG file from its first baseline (SOF0), extended (SOF1)
// or progressive (SOF2) frame header. Returns false and leaves Width and
// Height untouched when the file is no JPEG or has no such header;
// Progressive (when given) tells whether the frame was SOF2. The file must
// open; its content is never trusted.
bool ReadJPEGSize(const std::string& FileName, uint16_t& Width, uint16_t& Height,
                  bool* Progressive = nullptr);
bool ReadJPEGSize(TStream& Stream, uint16_t& Width, uint16_t& Height, bool* Progressive = nullptr);

}  // namespace qv
