// The image's side of the animation: Draw, starting and stopping painters,
// and the paint bitmap they paint into.
#include <algorithm>
#include <memory>

#include "gif/GIFImage.h"
#include "gif/GIFPainter.h"
#include "gif/GIFSubImage.h"

namespace qv {

void TGIFImage::Draw(TCanvas& Canvas, const TRect& Rect) {
    if (FInDraw || GetEmpty()) return;
    // A painter without gpThreaded processes messages while it plays, and
    // they may destroy the image.
    const std::weak_ptr<char> alive = FAlive;
    FInDraw = true;
    struct TInDrawReset {
        TGIFImage* Image;
        const std::weak_ptr<char>& Alive;
        ~TInDrawReset() {
            if (!Alive.expired()) Image->FInDraw = false;
        }
    } reset{this, alive};

    if (FSubImages->Count() == 1 || !(FPaintFlags & gpAnimate)) {
        FSubImages->SubImage(0)->Draw(Canvas, Rect, (FPaintFlags & gpTransparent) != 0,
                                      (FPaintFlags & gpTile) != 0);
        return;
    }
    const bool onCanvas = (FPaintFlags & gpPaintOnCanvas) != 0;
    if (FPaintBitmap && !onCanvas) {
        DrawPaintBitmap(Canvas, Rect);
        return;
    }

    std::unique_lock<std::recursive_mutex> lock(FPaintersLock);
    if (FCanvasPainter && FCanvasPainter->Canvas() == &Canvas && FCanvasPainter->PaintRect() == Rect) return;
    StopCanvasPainter();
    TCanvas* target = &Canvas;
    TRect targetRect = Rect;
    if (!onCanvas) {
        // What the canvas shows behind the image fills the paint bitmap, so
        // that transparent parts keep it.
        TBitmap* bitmap = EmptyPaintBitmap();
        targetRect = TRect{0, 0, bitmap->Width(), bitmap->Height()};
        bitmap->Canvas().CopyRect(targetRect, Canvas, Rect);
        target = &bitmap->Canvas();
    }
    // The lock is not held while a painter plays on this thread.
    if (!(FPaintFlags & gpThreaded)) lock.unlock();
    TGIFPainter* painter = StartPainter(&FCanvasPainter, *target, FPaintFlags, targetRect);
    if (alive.expired()) return;
    if (painter) {
        painter->Start();
        // The first frame is painted before the picture is shown.
        if (!onCanvas) painter->RunQueuedStep();
    }
    if (!onCanvas && FPaintBitmap) DrawPaintBitmap(Canvas, Rect);
}

void TGIFImage::DrawPaintBitmap(TCanvas& Canvas, const TRect& Rect) {
    if (!(FPaintFlags & gpTile)) {
        Canvas.StretchDraw(Rect, *FPaintBitmap);
        return;
    }
    // Tiles of the image's size from Rect's corner while they start inside
    // Rect; only those that can reach the canvas are visited.
    const int64_t cellW = GetWidth(), cellH = GetHeight();
    if (cellW <= 0 || cellH <= 0) return;
    auto first = [](int64_t start, int64_t cell) {
        return start + cell > 0 ? start : start + ((-(start + cell)) / cell + 1) * cell;
    };
    const int64_t endX = std::min<int64_t>(Rect.Right, Canvas.Bitmap().Width());
    const int64_t endY = std::min<int64_t>(Rect.Bottom, Canvas.Bitmap().Height());
    for (int64_t x = first(Rect.Left, cellW); x < endX; x += cellW)
        for (int64_t y = first(Rect.Top, cellH); y < endY; y += cellH)
            Canvas.Draw(int32_t(x), int32_t(y), *FPaintBitmap);
}

TGIFPainter* TGIFImage::StartPainter(TGIFPainter** OwnerRef, TCanvas& Canvas, TGIFPaintFlags Flags,
                                     const TRect& Rect) {
    if (GetEmpty() || Rect.IsEmpty()) {
        if (OwnerRef) *OwnerRef = nullptr;
        return nullptr;
    }
    if (FSubImages->Count() == 1) Flags &= TGIFPaintFlags(~(gpThreaded | gpAnimate));
    TGIFPainter* painter = nullptr;
    {
        std::lock_guard<std::recursive_mutex> lock(FPaintersLock);
        auto made = std::make_unique<TGIFPainter>(OwnerRef, this, Canvas, Rect, Flags);
        made->OnRunStart = OnRunStart;
        made->OnFrameStart = OnFrameStart;
        made->OnFrameDone = OnFrameDone;
        made->OnPassStart = OnPassStart;
        made->OnRunEnd = OnRunEnd;
        FPainters.push_back(made.get());
        painter = made.release();
    }
    if (Flags & gpThreaded) return painter;
    // Plays to the end here; the painter frees itself and, through its
    // unregistering, clears *OwnerRef.
    painter->Run();
    return nullptr;
}

void TGIFImage::StopCanvasPainter() {
    {
        std::lock_guard<std::recursive_mutex> lock(FPaintersLock);
        if (TGIFPainter* painter = FCanvasPainter) {
            painter->Stop();
            painter->WaitFor();
        }
    }
    ReleasePaintBitmap();
}

void TGIFImage::StopPainters() {
    {
        std::lock_guard<std::recursive_mutex> lock(FPaintersLock);
        // Each painter leaves the list as it ends or detaches.
        while (!FPainters.empty()) {
            TGIFPainter* painter = FPainters.back();
            painter->Stop();
            painter->WaitFor();
        }
    }
    ReleasePaintBitmap();
}

void TGIFImage::ReleasePaintBitmap() {
    if (FCanvasPainter) FCanvasPainter->Stop();
    FPaintBitmap.reset();
}

}  // namespace qv
