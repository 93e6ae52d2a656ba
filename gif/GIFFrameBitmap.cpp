// Frame bitmaps: the platform bitmap of one frame built from its colour
// indices, the transparency mask built with it, the palettes they use, the
// frame's bounds and the drawing of a frame onto a canvas.
#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "gif/GIFException.h"
#include "gif/GIFExtensions.h"
#include "gif/GIFHeader.h"
#include "gif/GIFImage.h"
#include "gif/GIFSubImage.h"
#include "platform/Display.h"

namespace qv {

namespace {

// Progress is reported at every this many rows.
constexpr int32_t ProgressRowStep = 32;
// Entries of a frame bitmap's colour table.
constexpr int TableEntries = 256;

// The 6x6x6 colour cube: entry r·36 + g·6 + b is (51r, 51g, 51b).
std::unique_ptr<TPalette> MakeDitherPalette() {
    std::vector<TColor> colors;
    colors.reserve(216);
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b) colors.push_back(RGBColor(uint8_t(51 * r), uint8_t(51 * g), uint8_t(51 * b)));
    return MakePalette(colors);
}

// A frame bitmap's 256-entry table: the palette's entries (no flags), then
// black. No palette gives black only.
std::unique_ptr<TPalette> MakeTable(const TPalette* Palette) {
    std::vector<TPaletteEntry> entries(TableEntries);
    const int n = Palette ? std::min(Palette->Count(), TableEntries) : 0;
    for (int i = 0; i < n; ++i) {
        const TPaletteEntry& e = Palette->Entry(i);
        entries[size_t(i)] = TPaletteEntry{e.Red, e.Green, e.Blue, 0};
    }
    return std::make_unique<TPalette>(std::move(entries));
}

// The transparency mask while it is built: rows top to bottom, each padded
// to a multiple of 16 bits, leftmost pixel in the most significant bit of
// the row's first byte.
class TMaskBuffer {
public:
    TMaskBuffer(int32_t Width, int32_t Height)
        : FWidth(Width), FHeight(Height), FRowBytes((Width + 15) / 16 * 2),
          FBits(size_t(FRowBytes) * size_t(Height), 0) {}

    void Set(int32_t X, int32_t Y) {
        FBits[size_t(Y) * size_t(FRowBytes) + size_t(X >> 3)] |= uint8_t(0x80u >> (X & 7));
        FAny = true;
    }
    bool Any() const { return FAny; }

    // A 1-bit platform bitmap of the mask. Its rows are padded to 32 bits,
    // so each 16-bit-padded row is copied in and the rest of the row zeroed.
    std::unique_ptr<TBitmap> MakeBitmap() const {
        auto mask = std::make_unique<TBitmap>();
        mask->SetPixelFormat(TPixelFormat::pf1bit);
        mask->SetSize(FWidth, FHeight);
        for (int32_t y = 0; y < FHeight; ++y) {
            uint8_t* row = mask->ScanLine(y);
            std::memcpy(row, FBits.data() + size_t(y) * size_t(FRowBytes), size_t(FRowBytes));
            std::memset(row + FRowBytes, 0, size_t(mask->RowBytes() - FRowBytes));
        }
        return mask;
    }

private:
    int32_t FWidth;
    int32_t FHeight;
    int32_t FRowBytes;
    std::vector<uint8_t> FBits;
    bool FAny = false;
};

// Origin + Value·Extent/Total, the quotient rounded as MulDiv rounds (to the
// nearest, halves away from zero) but in 64 bits, the sum kept in range.
int32_t ScaleInto(int64_t Origin, int64_t Value, int64_t Extent, int64_t Total) {
    const int64_t product = Value * Extent;
    const int64_t magnitude = ((product < 0 ? -product : product) + Total / 2) / Total;
    const int64_t result = Origin + (product < 0 ? -magnitude : magnitude);
    return int32_t(std::clamp<int64_t>(result, std::numeric_limits<int32_t>::min(),
                                       std::numeric_limits<int32_t>::max()));
}

int32_t ClampToInt32(int64_t Value) {
    return int32_t(std::clamp<int64_t>(Value, std::numeric_limits<int32_t>::min(),
                                       std::numeric_limits<int32_t>::max()));
}

}  // namespace

// --- image -------------------------------------------------------------------

bool TGIFImage::UsesDitheredBitmaps() const {
    if ((FPaintFlags & gpDither) == 0) return false;
    if (FPaintFlags & gpDitherPaletteOnly) return DisplayBitsPerPixel() <= 8;
    return true;
}

TPalette* TGIFImage::GetPalette() {
    // Palettes are never changed once made, so handing out the paint
    // bitmap's own one as non-const is safe.
    if (FPaintBitmap && FPaintBitmap->Palette()) return const_cast<TPalette*>(FPaintBitmap->Palette());
    if (FScreenPalette) return FScreenPalette.get();
    FScreenPalette = UsesDitheredBitmaps() ? MakeDitherPalette() : GlobalColorMap().MakePalette();
    if (FScreenPalette) return FScreenPalette.get();
    if (SubImages().Count() == 0) return nullptr;
    // Frame 0 without colours of its own comes back here for its palette.
    if (FPaletteRequest) GIFError(gifmsg::sNoColorTable);
    FPaletteRequest = true;
    try {
        const TPalette* palette = SubImages().SubImage(0)->FramePalette();
        FPaletteRequest = false;
        return const_cast<TPalette*>(palette);
    } catch (...) {
        FPaletteRequest = false;
        throw;
    }
}

// --- frame palette and bitmap ----------------------------------------------

const TPalette* TGIFSubImage::FramePalette() {
    if (FFrameBitmap && FFrameBitmap->Palette()) return FFrameBitmap->Palette();
    if (FFramePalette) return FFramePalette.get();
    if (FOwnerImage && FOwnerImage->UsesDitheredBitmaps()) {
        FFramePalette = MakeDitherPalette();
        return FFramePalette.get();
    }
    if (FLocalColorMap.Count() == 0) return FOwnerImage ? FOwnerImage->GetPalette() : nullptr;
    FFramePalette = FLocalColorMap.MakePalette();
    return FFramePalette.get();
}

TBitmap* TGIFSubImage::FrameBitmap() {
    if (FFrameBitmap || IsEmpty()) return FFrameBitmap.get();
    TGIFImage* image = FOwnerImage;
    auto progress = [&](TProgressStage Stage, uint8_t Percent, bool Redraw) {
        if (image) image->Progress(this, Stage, Percent, Redraw, TRect{}, gifmsg::sProgressRendering);
    };
    try {
        progress(TProgressStage::psStarting, 0, false);
        try {
            FFrameBitmap = BuildBitmap(image && image->UsesDitheredBitmaps());
        } catch (const std::bad_alloc&) {
            progress(TProgressStage::psEnding, 0, image && image->PaletteModified());
            throw EOutOfMemory(gifmsg::sOutOfMemDIB);
        } catch (...) {
            progress(TProgressStage::psEnding, 0, image && image->PaletteModified());
            throw;
        }
        const bool redraw = image && image->PaletteModified();
        progress(TProgressStage::psEnding, 100, redraw);
        if (redraw) image->Changed(this);
    } catch (const EAbort&) {
        // The silent abort: no bitmap, no error.
        FreeBitmap();
        return nullptr;
    } catch (...) {
        // A failed build leaves no half-made bitmap and keeps the mask due.
        FreeBitmap();
        throw;
    }
    return FFrameBitmap.get();
}

// Builds the 8-bit bitmap of the frame, top row first: with Dithered over
// the 216-colour palette by error diffusion, otherwise the frame's indices
// over the 256-entry table made from FramePalette. The mask is built when
// it is due and the frame has a transparent index; it is kept only when a
// pixel is transparent. Memory that cannot be had ends as EOutOfMemory
// "Failed to allocate memory for GIF DIB" (see FrameBitmap).
std::unique_ptr<TBitmap> TGIFSubImage::BuildBitmap(bool Dithered) {
    const int32_t width = FWidth, height = FHeight;
    const uint8_t transparent = FGraphicControl ? FGraphicControl->TransparentColorIndex() : 0;
    const bool buildMask = FMaskPending && FHasTransparency && FGraphicControl;
    FMaskPending = false;

    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetPixelFormat(TPixelFormat::pf8bit);
    bitmap->SetPalette(MakeTable(Dithered ? MakeDitherPalette().get() : FramePalette()));
    bitmap->SetSize(width, height);
    std::unique_ptr<TMaskBuffer> mask;
    if (buildMask) mask = std::make_unique<TMaskBuffer>(width, height);

    auto report = [&](int32_t y) {
        if (y % ProgressRowStep == 0 && FOwnerImage)
            FOwnerImage->Progress(this, TProgressStage::psRunning, uint8_t(int64_t(y) * 100 / height), false,
                                  TRect{}, gifmsg::sProgressRendering);
    };

    if (!Dithered) {
        for (int32_t y = 0; y < height; ++y) {
            report(y);
            const uint8_t* source = FPixelData.data() + size_t(y) * size_t(width);
            std::memcpy(bitmap->ScanLine(y), source, size_t(width));
            if (mask)
                for (int32_t x = 0; x < width; ++x)
                    if (source[x] == transparent) mask->Set(x, y);
        }
    } else {
        // Colours of the indices in use, looked up once each (an index
        // beyond the map warns once and shows entry 0).
        TGIFColorMap& map = ActiveColorMap();
        int32_t colors[256][3];
        bool known[256] = {};
        auto colorOf = [&](uint8_t index) -> const int32_t* {
            if (!known[index]) {
                const TColor c = map.Entry(index);
                colors[index][0] = GetRValue(c);
                colors[index][1] = GetGValue(c);
                colors[index][2] = GetBValue(c);
                known[index] = true;
            }
            return colors[index];
        };
        uint8_t fill = 0;
        if (mask) {
            const int32_t* t = colorOf(transparent);
            fill = uint8_t((MulDiv(36, t[0], 51) + MulDiv(6, t[1], 51) + t[2] / 51 + 1) & 0xFF);
        }

        // Floyd–Steinberg in sixteenths. below[c] holds the error carried
        // into the current row, next[c] the error for the row after; both
        // have a spare column at each end so that "behind" and "ahead" of
        // the edge pixels fall into them and are dropped.
        std::vector<int32_t> below[3], next[3];
        for (int c = 0; c < 3; ++c) {
            below[c].assign(size_t(width) + 2, 0);
            next[c].assign(size_t(width) + 2, 0);
        }
        for (int32_t y = 0; y < height; ++y) {
            report(y);
            const uint8_t* source = FPixelData.data() + size_t(y) * size_t(width);
            uint8_t* target = bitmap->ScanLine(y);
            if (mask) std::memset(target, fill, size_t(width));
            const bool forward = (y % 2) == 0;  // serpentine: even rows left to right
            const int32_t step = forward ? 1 : -1;
            int32_t along[3] = {0, 0, 0};       // error carried to the next pixel of the row
            for (int c = 0; c < 3; ++c) std::fill(next[c].begin(), next[c].end(), 0);
            for (int32_t k = 0; k < width; ++k) {
                const int32_t x = forward ? k : width - 1 - k;
                const uint8_t index = source[x];
                // A transparent pixel keeps the fill entry and neither takes
                // nor passes on error: the error along the row goes on to
                // the next opaque pixel, and what the row above left in its
                // column is dropped.
                if (mask && index == transparent) {
                    mask->Set(x, y);
                    continue;
                }
                const int32_t* rgb = colorOf(index);
                int32_t level[3];
                const size_t col = size_t(x) + 1;
                for (int c = 0; c < 3; ++c) {
                    const int32_t carried = along[c] + below[c][col];
                    const int32_t value = std::clamp(rgb[c] + (carried + 8) / 16, 0, 255);
                    level[c] = (value + 3) / 51;
                    const int32_t d = value - level[c] * 51;
                    along[c] = 7 * d;
                    next[c][size_t(int64_t(col) - step)] += 3 * d;
                    next[c][col] += 5 * d;
                    next[c][size_t(int64_t(col) + step)] += d;
                }
                target[x] = uint8_t(level[0] * 36 + level[1] * 6 + level[2]);
            }
            for (int c = 0; c < 3; ++c) std::swap(below[c], next[c]);
        }
    }

    if (mask && mask->Any()) FTransparencyMask = mask->MakeBitmap();
    return bitmap;
}

bool TGIFSubImage::MaskAvailable() {
    if (FMaskPending && FHasTransparency) {
        FreeBitmap();
        FrameBitmap();
    }
    return FTransparencyMask != nullptr;
}

// --- geometry ----------------------------------------------------------------

void TGIFSubImage::ChangeBounds(uint16_t NewLeft, uint16_t NewTop, uint16_t NewWidth, uint16_t NewHeight) {
    const int64_t pixels = int64_t(NewWidth) * NewHeight;
    if (pixels > GIFMaxPixels)
        GIFError("Frame of " + std::to_string(NewWidth) + " x " + std::to_string(NewHeight) +
                 " pixels exceeds the limit of " + std::to_string(GIFMaxPixels) + " pixels");
    FLeft = NewLeft;
    FTop = NewTop;
    if (NewWidth != FWidth || NewHeight != FHeight) SetSize(NewWidth, NewHeight);
    if (!FOwnerImage) return;

    // The screen grows to hold the frame, at most to the largest 16-bit size.
    TGIFHeader& header = FOwnerImage->Header();
    bool warned = false;
    const int32_t right = int32_t(FLeft) + FWidth, bottom = int32_t(FTop) + FHeight;
    if (right > header.LogicalScreenWidth) {
        if (header.LogicalScreenWidth >= 1) {
            Warn(1, gifmsg::sBadWidth);
            warned = true;
        }
        header.LogicalScreenWidth = uint16_t(std::min<int32_t>(right, 0xFFFF));
    }
    if (bottom > header.LogicalScreenHeight) {
        if (header.LogicalScreenHeight > 0) {
            Warn(1, gifmsg::sBadHeight);
            warned = true;
        }
        header.LogicalScreenHeight = uint16_t(std::min<int32_t>(bottom, 0xFFFF));
    }
    if (warned) Warn(1, gifmsg::sScreenSizeExceeded);
}

// --- drawing -----------------------------------------------------------------

TRect TGIFSubImage::MapBounds(const TRect& Rect) const {
    const int64_t screenW = FOwnerImage ? FOwnerImage->GetWidth() : 0;
    const int64_t screenH = FOwnerImage ? FOwnerImage->GetHeight() : 0;
    if (screenW <= 0 || screenH <= 0) return TRect{Rect.Left, Rect.Top, Rect.Left, Rect.Top};
    const int64_t w = int64_t(Rect.Right) - Rect.Left, h = int64_t(Rect.Bottom) - Rect.Top;
    return TRect{ScaleInto(Rect.Left, FLeft, w, screenW), ScaleInto(Rect.Top, FTop, h, screenH),
                 ScaleInto(Rect.Left, int64_t(FLeft) + FWidth, w, screenW),
                 ScaleInto(Rect.Top, int64_t(FTop) + FHeight, h, screenH)};
}

void TGIFSubImage::Draw(TCanvas& Canvas, const TRect& Rect, bool Transparent, bool Tile) {
    DrawStretched(Canvas, Tile ? Rect : MapBounds(Rect), Transparent, Tile);
}

void TGIFSubImage::DrawStretched(TCanvas& Canvas, const TRect& Rect, bool Transparent, bool Tile) {
    const bool masked = Transparent && FHasTransparency && MaskAvailable();
    TBitmap* bitmap = FrameBitmap();
    if (!bitmap) return;
    const TRect source = SizeRect();
    auto put = [&](const TRect& Dest) {
        if (masked)
            Canvas.MaskedCopyRect(Dest, bitmap->Canvas(), source, *FTransparencyMask);
        else
            Canvas.StretchDraw(Dest, *bitmap);
    };
    if (!Tile) {
        put(Rect);
        return;
    }

    // Tiles: the frame at its own size and place in every image-sized cell
    // from Rect's corner, while a tile starts inside Rect. Only the tiles
    // that can reach the canvas are visited, so a huge Rect costs nothing.
    const int64_t cellW = FOwnerImage ? FOwnerImage->GetWidth() : 0;
    const int64_t cellH = FOwnerImage ? FOwnerImage->GetHeight() : 0;
    if (cellW <= 0 || cellH <= 0) return;
    const int64_t endX = std::min<int64_t>(Rect.Right, Canvas.Bitmap().Width());
    const int64_t endY = std::min<int64_t>(Rect.Bottom, Canvas.Bitmap().Height());
    // First cell whose tile ends right of (below) the canvas origin.
    auto firstTile = [](int64_t start, int64_t extent, int64_t cell) {
        if (start + extent > 0) return start;
        return start + ((-(start + extent)) / cell + 1) * cell;
    };
    const int64_t x0 = firstTile(int64_t(Rect.Left) + FLeft, FWidth, cellW);
    const int64_t y0 = firstTile(int64_t(Rect.Top) + FTop, FHeight, cellH);
    for (int64_t x = x0; x < endX; x += cellW)
        for (int64_t y = y0; y < endY; y += cellH)
            put(TRect{ClampToInt32(x), ClampToInt32(y), ClampToInt32(x + FWidth), ClampToInt32(y + FHeight)});
}

}  // namespace qv
