// The animation painter: steps through the frames of a TGIFImage with the
// GIF's delays and paints each one, honouring its disposal method, onto a
// target canvas.
//
// No thread of its own. A painter with gpThreaded is a state machine that
// the event loop (platform/EventLoop.h) steps with its timers on the
// user-interface thread: it paints a frame, builds the next frame's bitmap,
// and sets a timer for the rest of the wait. Without gpThreaded the whole
// run happens inside StartPainter, sleeping through the loop and processing
// messages between slices of at most 100 ms. Either way one frame is painted
// at a time on the user-interface thread, and the image and its painters
// are used from that thread only.
//
// Timing: a delay unit lasts 12 ms; a frame's delay is raised to 3 units
// (and, without gpThreaded, lowered to 1000); a frame without a delay
// waits 10. Half of what a wait overran (painting, building the next
// bitmap, a late timer) is taken off the next wait. PaintSpeed scales
// every wait (200: half as long).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "gif/GIFImage.h"
#include "platform/Bitmap.h"
#include "platform/EventLoop.h"

namespace qv {

class TGIFPainter {
public:
    // Milliseconds one delay unit lasts.
    static constexpr int32_t MsPerUnit = 12;
    static constexpr int32_t MinDelayUnits = 3;
    static constexpr int32_t DefaultDelayUnits = 10;
    // Longest delay of a painter that blocks its caller.
    static constexpr int32_t MaxBlockingDelayUnits = 1000;
    // Longest sleep between two rounds of message processing.
    static constexpr int32_t SleepSliceMs = 100;
    // The wait of a blocking painter at speed 0 or below.
    static constexpr int32_t StalledBlockingWaitMs = 12000;

    // Builds the painter and its bitmaps and stores it in *OwnerRef (when
    // given). TGIFImage::StartPainter creates and registers painters.
    TGIFPainter(TGIFPainter** OwnerRef, TGIFImage* Image, TCanvas& Canvas, const TRect& PaintRect,
                TGIFPaintFlags Flags);
    ~TGIFPainter();
    TGIFPainter(const TGIFPainter&) = delete;
    TGIFPainter& operator=(const TGIFPainter&) = delete;

    // A painter with gpThreaded begins its run at the loop's next turn.
    void Start();
    // Asks the painter to end: it paints no more and raises no more
    // notifications. A painter waiting for its next frame ends at the
    // loop's next turn (or in WaitFor).
    void Stop();
    // Runs now the step a threaded painter has queued for the loop's next
    // turn (its first frame after Start, its end after Stop); nothing when
    // it waits for a frame's time or is not started. The painter may be gone
    // afterwards.
    void RunQueuedStep();
    // Ends a stopped painter now: it unregisters and is freed, or, when it
    // is in the middle of a step further up the call stack, it detaches
    // from the image at once and is freed when that step returns. The
    // painter must not be used afterwards.
    void WaitFor();

    TGIFImage* Image() const { return FImage; }
    TCanvas* Canvas() const { return FCanvas; }
    const TRect& PaintRect() const { return FPaintRect; }
    TGIFPaintFlags Flags() const { return FFlags; }
    bool Threaded() const { return (FFlags & gpThreaded) != 0; }
    int32_t Speed() const { return FSpeed; }
    // The frame being painted; -1 outside the run. OnFrameDone may set it
    // to choose the next frame.
    int32_t FrameIndex() const { return FFrameIndex; }
    void SetFrameIndex(int32_t Value) { FFrameIndex = Value; }
    uint8_t Disposal() const { return FDisposal; }
    uint8_t PreviousDisposal() const { return FPreviousDisposal; }
    // The picture as the next frame will find it, the work bitmap of frames
    // that restore the previous picture, and what lay on the target when
    // the painter was made. Nil when no frame needs them.
    TBitmap* Composite() const { return FComposite.get(); }
    TBitmap* Scratch() const { return FScratch.get(); }
    TBitmap* Underlay() const { return FUnderlay.get(); }
    // The colour disposed areas are cleared with.
    TColor BackgroundColor() const { return FBackgroundColor; }
    bool HasPainted() const { return FHasPainted; }
    bool Terminated() const { return FTerminated; }
    // Message of the error that ended the painting; empty when none.
    const std::string& Failure() const { return FFailure; }
    // Milliseconds of the wait before the frame now due (after scaling by
    // the speed); -1 while waiting until stopped.
    int32_t CurrentWait() const { return FWait; }

    TGIFPainterEvent OnRunStart;
    TGIFPainterEvent OnFrameStart;
    TGIFPainterEvent OnFrameDone;
    TGIFPainterEvent OnPassStart;
    TGIFPainterEvent OnRunEnd;

private:
    friend class TGIFImage;

    enum class TStep { Begin, PassStart, NextFrame, ShowFrame, PassEnd, End, Done };

    // Runs steps until the painter has to wait or its run is over; frees
    // the painter at the end of its run unless a step further up the call
    // stack still runs. Errors end the run.
    void Run();
    void Steps();
    // The wait before the current frame: true when the frame is due now,
    // false when the painter left a timer (or nothing, waiting until
    // stopped) and Run has to return.
    bool Wait();
    void ShowFrame();
    void Fail(const std::string& Message);
    void Unregister();
    void CancelTimer();
    void Queue(uint32_t Milliseconds, bool Immediate);
    // Calls Event unless the painter is terminated.
    void RunOnUIThread(const TGIFPainterEvent& Event);

    void PaintFrame();
    void PaintFrameComposited();
    // The frame's area in Composite (scaled, or with gpTile its tiles),
    // taken before anything foreign runs.
    struct TFrameArea {
        TRect Mapped;
        TRect Bounds;
        int32_t CellWidth = 0;
        int32_t CellHeight = 0;
    };
    TFrameArea AreaOfCurrentFrame() const;
    void RestoreFrameArea(const TFrameArea& Area);
    // Copies Source onto the target inside PaintRect.
    void Present(TBitmap& Source);
    // Runs Paint on the target canvas with its change notification held
    // back, then sends it once.
    template <class F>
    void PaintOnTarget(F&& Paint);

    TGIFImage* FImage;
    TCanvas* FCanvas;
    TRect FPaintRect;
    TGIFPaintFlags FFlags;
    int32_t FSpeed;
    int32_t FFrameIndex = -1;
    uint8_t FDisposal = 0;
    uint8_t FPreviousDisposal = 0;
    std::unique_ptr<TBitmap> FComposite;
    std::unique_ptr<TBitmap> FScratch;
    std::unique_ptr<TBitmap> FUnderlay;
    TColor FBackgroundColor = clWindow;
    bool FHasPainted = false;
    TGIFPainter** FOwnerRef;
    std::string FFailure;
    bool FTerminated = false;

    // The run's state between steps.
    TEventLoop* FLoop;
    TStep FStep = TStep::Begin;
    TTimerId FTimer = 0;
    bool FTimerImmediate = false;
    int FBusy = 0;
    int32_t FPassesLeft = 1;
    int32_t FLoopStart = 0;
    bool FLoopSeen = false;
    int32_t FDelay = 0;
    uint32_t FLastTime = 0;
    int32_t FLag = 0;
    int32_t FWait = 0;
    int32_t FShownThisPass = 0;
};

}  // namespace qv
