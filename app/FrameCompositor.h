// Turns the frames of a loaded GIF into the pictures of the movie.
//
// Two layering modes. Composite (the usual one): every picture is the whole
// stage as a browser shows it after the frame, over white, with the previous
// frame's disposal applied first. Separate (chosen when a frame from the third
// on restores to the previous picture): every frame is a picture of its own
// size, placed at its own position; from the second frame on, transparent
// pixels get alpha 0 so that the frames below show through.
//
// Transparency is decided by index: a pixel is left out exactly when the frame
// has the transparent flag and the pixel holds the transparent index.
#pragma once

#include <memory>
#include <vector>

#include "platform/Bitmap.h"
#include "platform/Types.h"

namespace qv {

class TGIFImage;
class TGIFSubImage;

// True unless some frame from the third on has disposal 3 (restore to
// previous). Decided on the frames as loaded, before any optimisation.
bool UseCompositeMode(const TGIFImage& gif);

// Movie frames that a GIF frame is shown for at 12 frames per second: 10 when
// the file gave it no graphic control extension, else the delay in 1/100 s
// divided by 10, halves to even (0 still shows one frame).
int ShowFrameCount(const TGIFSubImage& frame);

// The stage of a GIF's movie in pixels: the logical screen, or frame 0's
// extent for a dimension the screen gives as 0.
struct TGifStage {
    int32_t Width = 0;
    int32_t Height = 0;
};
TGifStage GifStage(const TGIFImage& gif);

class TFrameCompositor {
public:
    TFrameCompositor(TGIFImage& gif, bool composite);

    bool Composite() const { return FComposite; }
    // The stage, as GifStage gives it.
    int32_t StageWidth() const { return FStageWidth; }
    int32_t StageHeight() const { return FStageHeight; }

    // The picture of frame i, which must not be empty; frames are taken in
    // order (composite mode keeps state from one frame to the next, and a
    // skipped empty frame leaves the last composite as it was).
    // Composite: a 24-bit stage-sized picture. Separate: the frame alone, 24-bit
    // for frame 0 and frames without transparency, else 32-bit with alpha.
    void Paint(int i, TBitmap& picture);
    // The same picture without a copy: composite mode gives the stage itself,
    // separate mode a picture of the compositor's own. It stays valid and
    // unchanged until the next call.
    const TBitmap& Paint(int i);

private:
    void PaintFrame(const TGIFSubImage& frame, TBitmap& target, int32_t left, int32_t top,
                    bool withAlpha) const;
    void DisposePrevious();

    TGIFImage& FGif;
    bool FComposite;
    int32_t FStageWidth = 0;
    int32_t FStageHeight = 0;
    // Composite state: the stage, the stage before the last painted frame
    // (for disposal 3), and that frame.
    TBitmap FStage;
    TBitmap FBeforeLast;
    // Separate mode: the last frame's own picture.
    TBitmap FPicture;
    const TGIFSubImage* FLast = nullptr;
};

}  // namespace qv
