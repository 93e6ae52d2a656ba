/*
 * Draws onto the bitmap it belongs to, reading and writing raw pixel values through friend access
 * to TBitmap. Single pixels and filled rectangles clip to the bitmap and turn colours into raw
 * values with ValueOf. Draw, StretchDraw, CopyRect and MaskedCopyRect all go through Blit, which
 * clips the destination, maps each destination pixel to a source pixel by scaling, translates
 * values between the two formats and calls Changed once.
 */
#include "platform/Canvas.h"

#include <algorithm>
#include <vector>

#include "platform/Bitmap.h"
#include "platform/Exceptions.h"

namespace qv {

namespace {

// offset * sourceSize / destSize rounded down; all three are below 2^33 and
// non-negative, so the product needs more than 64 bits.
int64_t ScaleDown(int64_t offset, int64_t sourceSize, int64_t destSize) {
    // A destination width of 4 over a source width of 2 maps offsets 0..3 to 0, 0, 1, 1.
    return int64_t(static_cast<__int128>(offset) * sourceSize / destSize);
}

}  // namespace

TColor TCanvas::Pixels(int32_t X, int32_t Y) const {
    // Outside the bitmap the result is CLR_INVALID rather than an exception.
    if (X < 0 || Y < 0 || X >= FBitmap.Width() || Y >= FBitmap.Height()) return CLR_INVALID;
    return FBitmap.ColorAt(X, Y);
}

void TCanvas::SetPixels(int32_t X, int32_t Y, TColor Color) {
    // Outside the bitmap the call does nothing, and Changed is not called.
    if (X < 0 || Y < 0 || X >= FBitmap.Width() || Y >= FBitmap.Height()) return;
    FBitmap.PutValue(X, Y, FBitmap.ValueOf(Color));
    FBitmap.Changed();
}

void TCanvas::FillRect(const TRect& Rect) {
    // Right and Bottom are exclusive; the rectangle is clipped to the bitmap.
    const int32_t x0 = std::max(Rect.Left, 0), x1 = std::min(Rect.Right, FBitmap.Width());
    const int32_t y0 = std::max(Rect.Top, 0), y1 = std::min(Rect.Bottom, FBitmap.Height());
    if (x0 >= x1 || y0 >= y1) return;
    // The brush colour is translated once, not per pixel.
    const uint32_t value = FBitmap.ValueOf(FBrush.Color);
    for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = x0; x < x1; ++x) FBitmap.PutValue(x, y, value);
    FBitmap.Changed();
}

void TCanvas::Draw(int32_t X, int32_t Y, const TBitmap& Source) {
    const int32_t w = Source.Width(), h = Source.Height();
    // A corner beyond INT32_MAX - size lies far outside any bitmap.
    if (X > INT32_MAX - w || Y > INT32_MAX - h) return;
    Blit(Rect(X, Y, X + w, Y + h), Source, Rect(0, 0, w, h), nullptr);
}

void TCanvas::StretchDraw(const TRect& Rect, const TBitmap& Source) {
    Blit(Rect, Source, qv::Rect(0, 0, Source.Width(), Source.Height()), nullptr);
}

void TCanvas::CopyRect(const TRect& Dest, const TCanvas& Source, const TRect& SourceRect) {
    Blit(Dest, Source.FBitmap, SourceRect, nullptr);
}

void TCanvas::MaskedCopyRect(const TRect& Dest, const TCanvas& Source, const TRect& SourceRect,
                             const TBitmap& Mask) {
    // Checked before Blit, so Blit can read mask values as 0 or 1.
    if (Mask.PixelFormat() != TPixelFormat::pf1bit) throw EInvalidGraphic("Mask bitmap must have 1 bit per pixel");
    Blit(Dest, Source.FBitmap, SourceRect, &Mask);
}

void TCanvas::Blit(const TRect& Dest, const TBitmap& Source, const TRect& SourceRect, const TBitmap* Mask) {
    if (Dest.IsEmpty() || SourceRect.IsEmpty()) return;
    // When drawing from or masking with its own bitmap, Blit works from copies so that writes
    // cannot change pixels still to be read. The copies are distinct objects, so the recursive
    // call takes the normal path.
    if (&Source == &FBitmap || Mask == &FBitmap) {
        TBitmap source, mask;
        source.Assign(Source);
        if (Mask) mask.Assign(*Mask);
        Blit(Dest, source, SourceRect, Mask ? &mask : nullptr);
        return;
    }
    // 64-bit widths, so Right - Left cannot overflow for rectangles far outside the bitmap.
    const int64_t dw = int64_t(Dest.Right) - Dest.Left, dh = int64_t(Dest.Bottom) - Dest.Top;
    const int64_t sw = int64_t(SourceRect.Right) - SourceRect.Left;
    const int64_t sh = int64_t(SourceRect.Bottom) - SourceRect.Top;
    const int32_t x0 = std::max(Dest.Left, 0), x1 = std::min(Dest.Right, FBitmap.Width());
    const int32_t y0 = std::max(Dest.Top, 0), y1 = std::min(Dest.Bottom, FBitmap.Height());
    if (x0 >= x1 || y0 >= y1) return;

    // Source column of every destination column; -1 outside the source.
    std::vector<int32_t> columns(size_t(x1 - x0));
    for (int32_t x = x0; x < x1; ++x) {
        // Each column is mapped once here instead of once per pixel.
        const int64_t sx = SourceRect.Left + ScaleDown(int64_t(x) - Dest.Left, sw, dw);
        columns[size_t(x - x0)] = sx >= 0 && sx < Source.Width() ? int32_t(sx) : -1;
    }
    // Translation of source values into destination values.
    const bool srcIndexed = IsIndexed(Source.PixelFormat());
    const bool dstIndexed = IsIndexed(FBitmap.PixelFormat());
    std::vector<uint32_t> indexMap;
    if (srcIndexed) {
        indexMap.resize(size_t(1) << BitsPerPixel(Source.PixelFormat()));
        // Each source index maps through its colour to a destination value, the nearest entry when
        // the destination is indexed.
        for (size_t i = 0; i < indexMap.size(); ++i) indexMap[i] = FBitmap.ValueOf(Source.TableColor(int(i)));
    }
    TColor lastColor = CLR_INVALID;
    uint32_t lastValue = 0;

    for (int32_t y = y0; y < y1; ++y) {
        const int64_t sy64 = SourceRect.Top + ScaleDown(int64_t(y) - Dest.Top, sh, dh);
        // Destination rows whose source row falls outside the source bitmap are left unchanged.
        if (sy64 < 0 || sy64 >= Source.Height()) continue;
        const int32_t sy = int32_t(sy64);
        const bool maskRow = Mask && sy < Mask->Height();
        for (int32_t x = x0; x < x1; ++x) {
            const int32_t sx = columns[size_t(x - x0)];
            if (sx < 0) continue;
            // A set mask bit leaves the destination pixel as it was; pixels outside the mask are
            // copied.
            if (maskRow && sx < Mask->Width() && Mask->ValueAt(sx, sy) != 0) continue;
            uint32_t v = Source.ValueAt(sx, sy);
            if (srcIndexed) {
                v = indexMap[v];
            } else if (dstIndexed) {
                // Direct to indexed: one palette search per run of the same colour. Direct to
                // direct copies the raw value as it is.
                if (v != lastColor) {
                    lastColor = v;
                    lastValue = FBitmap.ValueOf(v);
                }
                v = lastValue;
            }
            FBitmap.PutValue(x, y, v);
        }
    }
    // Called once for the whole copy, even when no pixel falls inside the source.
    FBitmap.Changed();
}

}  // namespace qv
