#include "app/FrameCompositor.h"

#include <algorithm>

#include "gif/GIFExtensions.h"
#include "gif/GIFImage.h"
#include "gif/GIFSubImage.h"

namespace qv {

namespace {

// The transparent index of a frame, or -1 when it has none.
int TransparentIndex(const TGIFSubImage& frame) {
    const TGIFGraphicControlExtension* gce = frame.GraphicControl();
    if (!gce || !gce->TransparentColorFlag()) return -1;
    return gce->TransparentColorIndex();
}

// Fills a 24- or 32-bit bitmap with white (alpha 255 in 32 bits).
void FillWhite(TBitmap& bitmap) {
    const int32_t bytes = bitmap.Width() * (bitmap.PixelFormat() == TPixelFormat::pf32bit ? 4 : 3);
    for (int32_t y = 0; y < bitmap.Height(); ++y) std::fill_n(bitmap.ScanLine(y), bytes, uint8_t(0xFF));
}

void FillWhite(TBitmap& bitmap, const TRect& r) {
    TRect clip;
    if (!IntersectRect(clip, r, Rect(0, 0, bitmap.Width(), bitmap.Height()))) return;
    for (int32_t y = clip.Top; y < clip.Bottom; ++y)
        std::fill_n(bitmap.ScanLine(y) + clip.Left * 3, clip.Width() * 3, uint8_t(0xFF));
}

}  // namespace

bool UseCompositeMode(const TGIFImage& gif) {
    const TGIFImageList& frames = gif.SubImages();
    for (int i = 2; i < frames.Count(); ++i)
        if (frames.SubImage(i)->Disposal() == TGIFDisposalMethod::RestorePrevious) return false;
    return true;
}

int ShowFrameCount(const TGIFSubImage& frame) {
    if (!frame.HadGraphicControl()) return 10;
    const TGIFGraphicControlExtension* gce = frame.GraphicControl();
    const int64_t delay = gce ? gce->DelayTime() : 0;  // a block dropped by optimising counts as 0
    return int(DivRoundHalfEven(delay, 10));
}

TGifStage GifStage(const TGIFImage& gif) {
    TGifStage stage{gif.GetWidth(), gif.GetHeight()};
    if ((stage.Width == 0 || stage.Height == 0) && gif.SubImages().Count() > 0) {
        const TGIFSubImage& first = *gif.SubImages().SubImage(0);
        if (stage.Width == 0) stage.Width = first.Left() + first.Width();
        if (stage.Height == 0) stage.Height = first.Top() + first.Height();
    }
    return stage;
}

TFrameCompositor::TFrameCompositor(TGIFImage& gif, bool composite) : FGif(gif), FComposite(composite) {
    const TGifStage stage = GifStage(gif);
    FStageWidth = stage.Width;
    FStageHeight = stage.Height;
    if (FComposite) {
        FStage.SetPixelFormat(TPixelFormat::pf24bit);
        FStage.SetSize(FStageWidth, FStageHeight);
        FillWhite(FStage);
    }
}

// Paints the frame's pixels onto target with the frame's top-left corner at
// (left, top), clipped to the target. Transparent pixels are left alone, or
// get alpha 0 when withAlpha (target is 32-bit then). Indices past the end of
// the colour map paint black.
void TFrameCompositor::PaintFrame(const TGIFSubImage& frame, TBitmap& target, int32_t left,
                                  int32_t top, bool withAlpha) const {
    TGIFSubImage& f = const_cast<TGIFSubImage&>(frame);
    TGIFColorMap& map = f.ActiveColorMap();
    const int32_t count = map.Count();
    const uint8_t* triples = map.Triples();
    const int transparent = TransparentIndex(frame);
    const uint8_t* pixels = frame.PixelData();
    if (!pixels) return;
    const int bpp = target.PixelFormat() == TPixelFormat::pf32bit ? 4 : 3;

    const int32_t x0 = std::max<int32_t>(0, -left);
    const int32_t y0 = std::max<int32_t>(0, -top);
    const int32_t x1 = std::min<int32_t>(frame.Width(), target.Width() - left);
    const int32_t y1 = std::min<int32_t>(frame.Height(), target.Height() - top);
    for (int32_t y = y0; y < y1; ++y) {
        const uint8_t* src = pixels + size_t(y) * frame.Width();
        uint8_t* dst = target.ScanLine(top + y);
        for (int32_t x = x0; x < x1; ++x) {
            const uint8_t index = src[x];
            uint8_t* p = dst + size_t(left + x) * bpp;
            if (index == transparent) {
                if (withAlpha) p[0] = p[1] = p[2] = p[3] = 0;
                continue;
            }
            const uint8_t* rgb = index < count ? triples + 3 * index : nullptr;
            p[0] = rgb ? rgb[2] : 0;  // blue
            p[1] = rgb ? rgb[1] : 0;  // green
            p[2] = rgb ? rgb[0] : 0;  // red
            if (bpp == 4) p[3] = 0xFF;
        }
    }
}

// Applies the disposal of the frame painted last, as a browser does before
// the next frame: 2 clears its rectangle to the white background, 3 puts back
// the stage as it was before it.
void TFrameCompositor::DisposePrevious() {
    if (!FLast) return;
    switch (FLast->Disposal()) {
        case TGIFDisposalMethod::RestoreBackground:
            FillWhite(FStage, Rect(FLast->Left(), FLast->Top(), FLast->Left() + FLast->Width(),
                                   FLast->Top() + FLast->Height()));
            break;
        case TGIFDisposalMethod::RestorePrevious:
            FStage.Assign(FBeforeLast);
            break;
        default:
            break;
    }
}

void TFrameCompositor::Paint(int i, TBitmap& picture) { picture.Assign(Paint(i)); }

const TBitmap& TFrameCompositor::Paint(int i) {
    const TGIFSubImage& frame = *FGif.SubImages().SubImage(i);
    if (FComposite) {
        DisposePrevious();
        if (frame.Disposal() == TGIFDisposalMethod::RestorePrevious) FBeforeLast.Assign(FStage);
        PaintFrame(frame, FStage, frame.Left(), frame.Top(), false);
        FLast = &frame;
        return FStage;
    }
    const bool withAlpha = i > 0 && TransparentIndex(frame) >= 0;
    FPicture.SetPixelFormat(withAlpha ? TPixelFormat::pf32bit : TPixelFormat::pf24bit);
    FPicture.SetSize(frame.Width(), frame.Height());
    FillWhite(FPicture);
    PaintFrame(frame, FPicture, 0, 0, withAlpha);
    return FPicture;
}

}  // namespace qv
