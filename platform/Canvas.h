// Drawing on a bitmap: pixel access, filling, and copying one bitmap onto
// another with nearest-neighbour stretching and an optional 1-bit mask.
//
// Every operation clips to the target bitmap; points outside it are ignored.
// Colours are TColor ($00BBGGRR). On an indexed bitmap a written colour
// becomes the nearest entry of its colour table.
#pragma once

#include <cstdint>

#include "platform/Types.h"

namespace qv {

class TBitmap;

// What Pixels returns for a point outside the bitmap; no colour value
// ($00BBGGRR) can equal it.
constexpr TColor CLR_INVALID = 0xFFFFFFFF;

struct TBrush {
    TColor Color = clWhite;  // solid fill colour
};

class TCanvas {
public:
    explicit TCanvas(TBitmap& bitmap) : FBitmap(bitmap) {}
    TCanvas(const TCanvas&) = delete;
    TCanvas& operator=(const TCanvas&) = delete;

    TBitmap& Bitmap() { return FBitmap; }
    const TBitmap& Bitmap() const { return FBitmap; }

    // Colour at (X, Y); CLR_INVALID outside the bitmap.
    TColor Pixels(int32_t X, int32_t Y) const;
    // Sets the pixel at (X, Y); a point outside the bitmap is ignored.
    void SetPixels(int32_t X, int32_t Y, TColor Color);

    TBrush& Brush() { return FBrush; }
    const TBrush& Brush() const { return FBrush; }

    // Fills Rect (Right and Bottom exclusive) with the brush colour.
    void FillRect(const TRect& Rect);

    // Copies Source at its own size with its top-left corner at (X, Y).
    void Draw(int32_t X, int32_t Y, const TBitmap& Source);
    // Stretches the whole of Source over Rect.
    void StretchDraw(const TRect& Rect, const TBitmap& Source);
    // Stretches SourceRect of Source's bitmap over Dest. Destination pixel
    // (x, y) takes the source pixel at
    //   SourceRect.Left + (x - Dest.Left) * SourceRect.Width / Dest.Width
    // (rounded down; likewise for rows). A source point outside the source
    // bitmap leaves the destination pixel unchanged. Either rectangle empty
    // (including a negative width or height): nothing is drawn. Copying a
    // canvas onto itself works on a snapshot of the source.
    void CopyRect(const TRect& Dest, const TCanvas& Source, const TRect& SourceRect);
    // As CopyRect, through a 1-bit mask laid over the source bitmap (mask
    // pixel (sx, sy) belongs to source pixel (sx, sy)): where the mask bit is
    // 1 the destination is kept, where it is 0 the source is copied. Source
    // points beyond the mask count as 0. A mask that is not pf1bit raises
    // EInvalidGraphic.
    void MaskedCopyRect(const TRect& Dest, const TCanvas& Source, const TRect& SourceRect,
                        const TBitmap& Mask);

private:
    void Blit(const TRect& Dest, const TBitmap& Source, const TRect& SourceRect, const TBitmap* Mask);

    TBitmap& FBitmap;
    TBrush FBrush;
};

}  // namespace qv
