#include "gif/GIFPainter.h"

#include <algorithm>
#include <iostream>
#include <limits>

#include "gif/GIFException.h"
#include "gif/GIFExtensions.h"
#include "gif/GIFSubImage.h"

namespace qv {

namespace {

// Bounds moved by every whole multiple of the cell size that leaves them
// starting inside (0, 0, LimitWidth, LimitHeight). A cell of width or height
// 0 gives none.
template <class F>
void ForEachTile(const TRect& Bounds, int32_t CellWidth, int32_t CellHeight, int32_t LimitWidth,
                 int32_t LimitHeight, F&& Visit) {
    if (CellWidth <= 0 || CellHeight <= 0) return;
    const int64_t w = int64_t(Bounds.Right) - Bounds.Left, h = int64_t(Bounds.Bottom) - Bounds.Top;
    for (int64_t x = Bounds.Left; x < LimitWidth; x += CellWidth)
        for (int64_t y = Bounds.Top; y < LimitHeight; y += CellHeight)
            Visit(TRect{int32_t(x), int32_t(y), int32_t(x + w), int32_t(y + h)});
}

// A blank 24-bit bitmap whose brush has the given colour.
std::unique_ptr<TBitmap> MakeSurface(int32_t Width, int32_t Height, TColor Brush) {
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->SetSize(Width, Height);
    bitmap->Canvas().Brush().Color = Brush;
    return bitmap;
}

}  // namespace

TGIFPainter::TGIFPainter(TGIFPainter** OwnerRef, TGIFImage* Image, TCanvas& Canvas, const TRect& PaintRect,
                         TGIFPaintFlags Flags)
    : FImage(Image), FCanvas(&Canvas), FPaintRect(PaintRect), FFlags(Flags), FSpeed(Image->PaintSpeed()),
      FOwnerRef(OwnerRef), FLoop(&EventLoop()) {
    if (Image->PaintBackground() == clNone)
        FBackgroundColor = Image->GlobalColorMap().Count() > 0 ? Image->BackgroundColorValue() : clWindow;
    else
        FBackgroundColor = Image->PaintBackground();

    // Composite and Scratch only when some frame restores what lay beneath it.
    bool restoresBackground = (Flags & gpClearEachPass) != 0, restoresPrevious = false;
    for (int i = 0; i < Image->SubImages().Count(); ++i)
        if (TGIFGraphicControlExtension* control = Image->SubImages().SubImage(i)->GraphicControl()) {
            restoresBackground = restoresBackground || control->DisposalMethod() == 2;
            restoresPrevious = restoresPrevious || control->DisposalMethod() == 3;
        }
    const TRect whole{0, 0, PaintRect.Width(), PaintRect.Height()};
    if (restoresBackground && (Flags & gpTransparent)) {
        FUnderlay = MakeSurface(whole.Right, whole.Bottom, FBackgroundColor);
        FUnderlay->Canvas().CopyRect(whole, Canvas, PaintRect);
    }
    if (restoresBackground || restoresPrevious) {
        FComposite = MakeSurface(whole.Right, whole.Bottom, FBackgroundColor);
        FScratch = MakeSurface(whole.Right, whole.Bottom, FBackgroundColor);
        FComposite->Canvas().CopyRect(whole, Canvas, PaintRect);
    }
    if (FOwnerRef) *FOwnerRef = this;
}

TGIFPainter::~TGIFPainter() {
    CancelTimer();
    Unregister();
}

// --- control -----------------------------------------------------------------

void TGIFPainter::Start() {
    if (!Threaded() || FStep != TStep::Begin || FTimer != 0 || FBusy > 0) return;
    Queue(0, true);
}

void TGIFPainter::Stop() {
    FTerminated = true;
    if (!Threaded() || FBusy > 0 || FStep == TStep::Done) return;
    // A wait is cut short: the run ends at the loop's next turn.
    if (FTimer != 0 && FTimerImmediate) return;
    CancelTimer();
    Queue(0, true);
}

void TGIFPainter::RunQueuedStep() {
    if (FBusy > 0 || FTimer == 0 || !FTimerImmediate) return;
    CancelTimer();
    Run();
}

void TGIFPainter::WaitFor() {
    FTerminated = true;
    CancelTimer();
    if (FBusy > 0) {
        Unregister();
        return;
    }
    Run();
}

void TGIFPainter::Queue(uint32_t Milliseconds, bool Immediate) {
    FTimerImmediate = Immediate;
    FTimer = FLoop->StartTimer(Milliseconds, [this] {
        FTimer = 0;
        FTimerImmediate = false;
        Run();
    });
}

void TGIFPainter::CancelTimer() {
    if (FTimer != 0) FLoop->CancelTimer(FTimer);
    FTimer = 0;
    FTimerImmediate = false;
}

void TGIFPainter::Unregister() {
    if (TGIFImage* image = FImage) {
        std::lock_guard<std::recursive_mutex> lock(image->FPaintersLock);
        if (FOwnerRef && *FOwnerRef == this) *FOwnerRef = nullptr;
        auto& painters = image->FPainters;
        painters.erase(std::remove(painters.begin(), painters.end(), this), painters.end());
        FImage = nullptr;
    }
    FOwnerRef = nullptr;
    // A step further up the call stack may still hold the bitmaps.
    if (FBusy == 0) {
        FComposite.reset();
        FScratch.reset();
        FUnderlay.reset();
    }
}

void TGIFPainter::RunOnUIThread(const TGIFPainterEvent& Event) {
    if (FTerminated || !Event) return;
    // A copy: the handler may assign the event anew.
    const TGIFPainterEvent handler = Event;
    handler(this);
}

void TGIFPainter::Fail(const std::string& Message) {
    if (FFailure.empty()) {
        FFailure = Message.empty() ? std::string("unknown error") : Message;
        std::cerr << gifmsg::sPainterStopped << FFailure << '\n';
    }
    FTerminated = true;
    FStep = TStep::End;
}

// --- the frame loop --------------------------------------------------------

void TGIFPainter::Run() {
    ++FBusy;
    for (;;) {
        try {
            Steps();
            break;
        } catch (const std::exception& e) {
            Fail(e.what());
        } catch (...) {
            Fail(std::string());
        }
    }
    --FBusy;
    if (FStep == TStep::Done && FBusy == 0) delete this;
}

void TGIFPainter::Steps() {
    for (;;) {
        switch (FStep) {
            case TStep::Begin:
                FFrameIndex = 0;
                RunOnUIThread(OnRunStart);
                FHasPainted = false;
                FPassesLeft = 1;
                FLoopStart = 0;
                FLoopSeen = false;
                FDelay = Threaded() ? 0 : 1;
                FPreviousDisposal = 1;
                FLastTime = FLoop->TickCount();
                FLag = 0;
                FStep = TStep::PassStart;
                break;
            case TStep::PassStart:
                FFrameIndex = FLoopStart;
                FShownThisPass = 0;
                if (FHasPainted) RunOnUIThread(OnPassStart);
                FStep = TStep::NextFrame;
                break;
            case TStep::NextFrame:
                // An empty frame, or an index a notification moved out of
                // the list, ends the pass.
                if (FTerminated || !FImage || FFrameIndex < 0 || FFrameIndex >= FImage->SubImages().Count() ||
                    FImage->SubImages().SubImage(FFrameIndex)->IsEmpty()) {
                    FStep = TStep::PassEnd;
                    break;
                }
                FStep = TStep::ShowFrame;
                if (!Wait()) return;
                break;
            case TStep::ShowFrame:
                ShowFrame();
                break;
            case TStep::PassEnd: {
                if (FPassesLeft > 0) --FPassesLeft;
                // A pass that showed no frame would repeat without ever
                // waiting: the run ends instead.
                const bool again = (FFlags & gpAnimate) && (FFlags & gpRepeat) &&
                                   (FPassesLeft != 0 || (FFlags & gpRepeatForever)) && !FTerminated &&
                                   FShownThisPass > 0;
                FStep = again ? TStep::PassStart : TStep::End;
                break;
            }
            case TStep::End:
                FFrameIndex = -1;
                RunOnUIThread(OnRunEnd);
                FStep = TStep::Done;
                Unregister();
                return;
            case TStep::Done:
                return;
        }
    }
}

bool TGIFPainter::Wait() {
    if (FDelay <= 0) {
        // The first frame of a timer-driven run is due at once.
        FWait = 0;
        return true;
    }
    // Built before the time is taken, so that building counts as part of
    // the wait.
    FImage->SubImages().SubImage(FFrameIndex)->FrameBitmap();
    if (FTerminated || !FImage) return true;

    const uint32_t now = FLoop->TickCount();
    int32_t wait;
    if (FSpeed > 0) {
        // Half of the time spent beyond the previous wait comes off this one.
        const int64_t overrun = int64_t(int32_t(now - FLastTime)) - FLag;
        const int64_t limit = std::numeric_limits<int32_t>::max() / 100;
        const int64_t due = std::clamp<int64_t>(int64_t(FDelay) * MsPerUnit - overrun / 2, -limit, limit);
        wait = MulDiv(int32_t(due), 100, FSpeed);
        FLag = wait;
    } else {
        wait = Threaded() ? -1 : StalledBlockingWaitMs;
    }
    FLastTime = now;
    FWait = wait;

    if (Threaded()) {
        if (wait > 0) {
            Queue(uint32_t(wait), false);
            return false;
        }
        // Speed 0: the frame stays until the painter is stopped.
        if (FSpeed == 0) return false;
        // No time left: the frame follows at the loop's next turn, so that
        // the window stays responsive.
        Queue(0, false);
        return false;
    }

    // On the calling thread: sleep in slices and process messages between.
    wait = std::max(wait, 1);
    while (wait > 0 && !FTerminated) {
        const uint32_t before = FLoop->TickCount();
        FLoop->Sleep(uint32_t(std::min(wait, SleepSliceMs)));
        wait -= std::max<int32_t>(int32_t(FLoop->TickCount() - before), 1);
        // The program is ending: so is the animation.
        if (!FLoop->ProcessMessages()) FTerminated = true;
    }
    return true;
}

void TGIFPainter::ShowFrame() {
    FStep = TStep::End;
    if (FTerminated) return;
    RunOnUIThread(OnFrameStart);
    if (FTerminated || !FImage) return;
    if (FFrameIndex < 0 || FFrameIndex >= FImage->SubImages().Count()) {
        FStep = TStep::PassEnd;
        return;
    }
    TGIFSubImage* frame = FImage->SubImages().SubImage(FFrameIndex);

    // The first loop extension of the run sets the passes and where they
    // start; the last graphic control extension sets the disposal.
    FDisposal = 1;
    const TGIFExtensionList& extensions = frame->ExtensionList();
    for (int i = 0; i < extensions.Count(); ++i) {
        TGIFExtension* extension = extensions.Extension(i);
        if (auto* loop = dynamic_cast<TGIFAppExtNSLoop*>(extension)) {
            if (FLoopSeen) continue;
            FLoopSeen = true;
            FPassesLeft = loop->LoopCount;
            if (Threaded() && (loop->LoopCount == 0 || (FFlags & gpRepeatForever))) FPassesLeft = -1;
            FLoopStart = FFrameIndex;
        } else if (auto* control = dynamic_cast<TGIFGraphicControlExtension*>(extension)) {
            FDisposal = control->DisposalMethod();
        }
    }
    // The next delay is read before painting: the frame is not touched
    // once the target's change notification has run.
    int32_t delay = DefaultDelayUnits;
    if (TGIFGraphicControlExtension* control = frame->GraphicControl(); control && control->DelayTime() > 0) {
        delay = std::max<int32_t>(control->DelayTime(), MinDelayUnits);
        if (!Threaded()) delay = std::min(delay, MaxBlockingDelayUnits);
    }

    ++FShownThisPass;
    if (!FTerminated) {
        if (FComposite)
            PaintFrameComposited();
        else
            PaintFrame();
    }
    FPreviousDisposal = FDisposal;
    if (FTerminated) return;

    FDelay = delay;
    const int32_t index = FFrameIndex;
    RunOnUIThread(OnFrameDone);
    if (FTerminated) return;
    if (FFrameIndex == index) ++FFrameIndex;
    FStep = (FFlags & gpAnimate) ? TStep::NextFrame : TStep::PassEnd;
}

// --- painting ------------------------------------------------------------------

template <class F>
void TGIFPainter::PaintOnTarget(F&& Paint) {
    TBitmap& target = FCanvas->Bitmap();
    std::function<void(TBitmap&)> notify = std::move(target.OnChange);
    target.OnChange = nullptr;
    try {
        Paint();
    } catch (...) {
        target.OnChange = std::move(notify);
        throw;
    }
    target.OnChange = notify;
    FHasPainted = true;
    // The handler may free the target; the local copy keeps running.
    if (notify) notify(target);
}

void TGIFPainter::Present(TBitmap& Source) {
    const TRect whole{0, 0, Source.Width(), Source.Height()};
    PaintOnTarget([&] { FCanvas->CopyRect(FPaintRect, Source.Canvas(), whole); });
}

void TGIFPainter::PaintFrame() {
    TGIFSubImage* frame = FImage->SubImages().SubImage(FFrameIndex);
    const bool transparent = (FFlags & gpTransparent) != 0, tile = (FFlags & gpTile) != 0;
    // Frames pile up on the target.
    PaintOnTarget([&] { frame->Draw(*FCanvas, FPaintRect, transparent, tile); });
}

TGIFPainter::TFrameArea TGIFPainter::AreaOfCurrentFrame() const {
    const TGIFSubImage* frame = FImage->SubImages().SubImage(FFrameIndex);
    TFrameArea area;
    area.Mapped = frame->MapBounds(TRect{0, 0, FComposite->Width(), FComposite->Height()});
    area.Bounds = frame->FrameBounds();
    area.CellWidth = FImage->GetWidth();
    area.CellHeight = FImage->GetHeight();
    return area;
}

void TGIFPainter::PaintFrameComposited() {
    TGIFSubImage* frame = FImage->SubImages().SubImage(FFrameIndex);
    const TFrameArea area = AreaOfCurrentFrame();
    const bool transparent = (FFlags & gpTransparent) != 0, tile = (FFlags & gpTile) != 0;
    const TRect whole{0, 0, FComposite->Width(), FComposite->Height()};

    if ((FFlags & gpClearEachPass) && FFrameIndex == 0) RestoreFrameArea(area);
    switch (FDisposal) {
        case 0:
        case 1:
            frame->Draw(FComposite->Canvas(), whole, transparent, tile);
            Present(*FComposite);
            break;
        case 2:
            frame->Draw(FComposite->Canvas(), whole, transparent, tile);
            Present(*FComposite);
            if (!FTerminated) RestoreFrameArea(area);
            break;
        case 3:
            if (FPreviousDisposal <= 1) {
                // Composite still holds the picture without this frame; the
                // next frame, copied whole, removes it from the target.
                PaintOnTarget([&] { frame->Draw(*FCanvas, FPaintRect, transparent, tile); });
            } else {
                FScratch->Canvas().Draw(0, 0, *FComposite);
                frame->Draw(FScratch->Canvas(), whole, transparent, tile);
                Present(*FScratch);
            }
            break;
        default:
            // Disposal methods 4 to 7 are not defined: the frame is not drawn.
            FHasPainted = true;
            break;
    }
}

void TGIFPainter::RestoreFrameArea(const TFrameArea& Area) {
    TCanvas& canvas = FComposite->Canvas();
    const int32_t width = FComposite->Width(), height = FComposite->Height();
    const bool tile = (FFlags & gpTile) != 0;
    if (FFlags & gpTransparent) {
        // What lay behind the image shows again.
        if (!FUnderlay) return;
        auto copy = [&](const TRect& R) { canvas.CopyRect(R, FUnderlay->Canvas(), R); };
        if (tile)
            ForEachTile(Area.Bounds, Area.CellWidth, Area.CellHeight, width, height, copy);
        else
            copy(Area.Mapped);
        return;
    }
    canvas.Brush().Color = FBackgroundColor;
    auto fill = [&](const TRect& R) { canvas.FillRect(R); };
    const bool smaller = Area.Bounds.Width() < Area.CellWidth && Area.Bounds.Height() < Area.CellHeight;
    if (tile && smaller)
        ForEachTile(Area.Bounds, Area.CellWidth, Area.CellHeight, width, height, fill);
    else
        fill(Area.Mapped);
}

}  // namespace qv
