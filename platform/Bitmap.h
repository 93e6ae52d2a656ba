// An in-memory bitmap: width, height, pixel format, colour table, pixel rows,
// and uncompressed BMP file reading and writing.
//
// Pixel rows are kept top row first, each RowBytes long (a multiple of 4),
// in the layout of the BMP format: 1-bit pixels most significant bit first,
// 4-bit pixels high nibble first, 8-bit pixels one index each, 24-bit pixels
// blue, green, red, 32-bit pixels blue, green, red and a fourth byte (0 when
// written through the canvas, kept as read from a file).
//
// Indexed bitmaps (1, 4, 8 bits) always have a palette: the colour of index
// i is palette entry i, black when the palette has fewer entries. A new
// indexed bitmap without a palette of its own gets the default one of its
// depth: black and white; the 16 standard colours; the 216 colours of the
// 6x6x6 cube (entry r*36 + g*6 + b is 51r, 51g, 51b) followed by black.
// Direct-colour bitmaps (24, 32 bits) may carry a palette too; it does not
// affect their pixels.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Canvas.h"
#include "platform/Palette.h"
#include "platform/Stream.h"
#include "platform/Types.h"

namespace qv {

enum class TPixelFormat { pf1bit, pf4bit, pf8bit, pf24bit, pf32bit };

int BitsPerPixel(TPixelFormat format);
bool IsIndexed(TPixelFormat format);

// The largest bitmap made or read: 2^28 pixels (1 GB at 32 bits).
constexpr int64_t MaxBitmapPixels = int64_t(1) << 28;

class TBitmap {
public:
    // An empty (0 x 0) 24-bit bitmap without palette.
    TBitmap();
    TBitmap(const TBitmap&) = delete;
    TBitmap& operator=(const TBitmap&) = delete;

    // Becomes a copy of source: size, format, pixels and a copy of its palette.
    void Assign(const TBitmap& source);

    int32_t Width() const { return FWidth; }
    int32_t Height() const { return FHeight; }
    bool Empty() const { return FWidth == 0 || FHeight == 0; }
    // A new size keeps the pixels of the area common to both sizes; new
    // pixels are white (the nearest entry to white when indexed). A negative
    // size or more than MaxBitmapPixels pixels raises EInvalidGraphic
    // before anything is allocated or changed.
    void SetSize(int32_t width, int32_t height);
    void SetWidth(int32_t width) { SetSize(width, FHeight); }
    void SetHeight(int32_t height) { SetSize(FWidth, height); }

    TPixelFormat PixelFormat() const { return FPixelFormat; }
    // Changing the format converts every pixel. To 24 or 32 bits and from a
    // smaller to a larger indexed depth every pixel keeps its colour (indices
    // and palette are kept in the indexed case). To a smaller indexed depth
    // or from 24/32 bits to an indexed one, each pixel takes the nearest of
    // the first 2^bits palette entries (the bitmap's palette, or the default
    // of the new depth when it has none).
    void SetPixelFormat(TPixelFormat format);

    // The palette, owned by the bitmap (nullptr for a direct-colour bitmap
    // that was given none).
    const TPalette* Palette() const { return FPalette.get(); }
    // The bitmap takes ownership. For an indexed bitmap the pixels keep their
    // indices and so take the new colours; nullptr gives it the default
    // palette of its depth.
    void SetPalette(std::unique_ptr<TPalette> palette);
    // Hands the palette to the caller. An indexed bitmap keeps its colours
    // in a new copy of it.
    std::unique_ptr<TPalette> ReleasePalette();
    // Colour of table entry index (0 .. 2^bits - 1) of an indexed bitmap;
    // black beyond the palette's entries.
    TColor TableColor(int index) const;

    // The bytes of one pixel row, top row = 0; a row outside 0..Height-1
    // raises EInvalidGraphic.
    uint8_t* ScanLine(int32_t row);
    const uint8_t* ScanLine(int32_t row) const;
    // Bytes per pixel row: 4 * ceil(Width * bits / 32).
    int32_t RowBytes() const { return FRowBytes; }

    TCanvas& Canvas() { return FCanvas; }
    const TCanvas& Canvas() const { return FCanvas; }

    // An uncompressed BMP file of the bitmap's pixel format (see Bitmap.cpp).
    void SaveToStream(TStream& stream) const;
    void SaveToFile(const std::string& fileName) const;
    // Replaces size, format, palette and pixels with those of an uncompressed
    // BMP file (1, 4, 8, 24 or 32 bits, 40-byte info header, bottom-up or
    // top-down) read from the stream's position; the stream is left after
    // the pixel data. Anything else raises, leaving the bitmap unchanged.
    void LoadFromStream(TStream& stream);
    void LoadFromFile(const std::string& fileName);

    // Called after every change of size, format, palette or pixels made
    // through the bitmap or its canvas (not after writes through ScanLine).
    std::function<void(TBitmap& sender)> OnChange;

private:
    friend class TCanvas;

    int Bits() const { return BitsPerPixel(FPixelFormat); }
    // Colour of a pixel inside the bitmap.
    TColor ColorAt(int32_t x, int32_t y) const;
    // Raw value of a pixel inside the bitmap: its index, or for 24/32 bits
    // the colour as $00BBGGRR.
    uint32_t ValueAt(int32_t x, int32_t y) const;
    void PutValue(int32_t x, int32_t y, uint32_t value);
    // The raw value that shows colour most closely.
    uint32_t ValueOf(TColor color) const;
    int TableSize() const { return IsIndexed(FPixelFormat) ? 1 << Bits() : 0; }
    void Changed();

    int32_t FWidth = 0;
    int32_t FHeight = 0;
    int32_t FRowBytes = 0;
    TPixelFormat FPixelFormat = TPixelFormat::pf24bit;
    std::vector<uint8_t> FPixels;  // top row first
    std::unique_ptr<TPalette> FPalette;
    TCanvas FCanvas;
};

}  // namespace qv
