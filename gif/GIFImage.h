// A GIF in memory: header, frames and the image-wide settings, loaded from
// and saved to GIF87a/GIF89a streams.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "gif/GIFColorMap.h"
#include "gif/GIFExtensions.h"
#include "gif/GIFHeader.h"
#include "gif/GIFModel.h"
#include "gif/GIFSubImage.h"
#include "platform/Clipboard.h"
#include "platform/Graphics.h"

namespace qv {

// Bits of TGIFImage::PaintFlags.
using TGIFPaintFlags = uint16_t;

// What Optimize may do, one bit each.
using TOptimizeFlags = uint8_t;
// Transparent frames shrink to their other pixels; frames left empty go.
inline constexpr TOptimizeFlags optCropTransparent = 0x01;
// Pixels repeating the frame visible beneath become transparent.
inline constexpr TOptimizeFlags optMergeUnchanged = 0x02;
// Unused transparency, needless disposals, extensions and control blocks
// without effect, and empty frames are removed.
inline constexpr TOptimizeFlags optDropRedundant = 0x04;
// Colour maps are ordered by use and their unused entries dropped.
inline constexpr TOptimizeFlags optPackColorMaps = 0x08;
// Accepted; no colour reduction is performed.
inline constexpr TOptimizeFlags optReduceColors = 0x10;
inline constexpr TOptimizeFlags optAll = 0x1F;

// The reduction method Optimize refuses ("Invalid reduction method") when
// asked to reduce colours without optDropRedundant.
inline constexpr uint8_t rmRefusedByOptimize = 9;

// The clipboard format registered under the name "GIF Image".
TClipboardFormat GIFClipboardFormat();

// Paint on the event loop's timers; without it the painter runs on the
// calling thread and returns when the animation ends.
inline constexpr TGIFPaintFlags gpThreaded = 0x0001;
// The frame's transparent colour is not painted.
inline constexpr TGIFPaintFlags gpTransparent = 0x0002;
// Step through the frames; without it only one frame is painted.
inline constexpr TGIFPaintFlags gpAnimate = 0x0004;
// Play further passes as the loop extension says ...
inline constexpr TGIFPaintFlags gpRepeat = 0x0008;
// ... or for ever, whatever it says.
inline constexpr TGIFPaintFlags gpRepeatForever = 0x0010;
// Stop when the target is no longer a device (accepted; a canvas here
// always is one).
inline constexpr TGIFPaintFlags gpCheckCanvas = 0x0020;
// Paint straight onto the target canvas instead of into PaintBitmap.
inline constexpr TGIFPaintFlags gpPaintOnCanvas = 0x0040;
// Clear the first frame's area before painting it in every pass.
inline constexpr TGIFPaintFlags gpClearEachPass = 0x0080;
// Repeat the picture across the whole target rectangle.
inline constexpr TGIFPaintFlags gpTile = 0x0100;
// Frames are dithered to the 216-colour palette ...
inline constexpr TGIFPaintFlags gpDither = 0x0200;
// ... but only on displays of 8 bits per pixel or fewer.
inline constexpr TGIFPaintFlags gpDitherPaletteOnly = 0x0400;

// PaintBackground's "no colour": disposed areas take the GIF's background.
inline constexpr TColor clNone = 0x1FFFFFFF;
// The system window colour, used when the GIF has no background colour.
inline constexpr TColor clWindow = 0xFFFFFF;

class TGIFPainter;
// A painter's notifications; Sender is the painter.
using TGIFPainterEvent = std::function<void(TGIFPainter* Sender)>;

// Process-wide defaults given to every new image.
struct TGIFImageDefaults {
    TGIFPaintFlags PaintFlags = 0x060F;
    uint8_t ReductionMethod = 6;
    int32_t ReductionDepth = 8;
    uint8_t DitherKind = 0;
    uint8_t EncoderKind = 0;  // 0 LZW, 1 run-length
    int32_t PainterPriority = 3;
    int32_t PaintSpeed = 100;
    TColor PaintBackground = clNone;
};
TGIFImageDefaults& GIFImageDefaults();

// Optimise images before WriteData stores them; off in this program.
extern bool GIFOptimizeOnStream;

using TGIFWarning =
    std::function<void(TPersistent* Sender, TGIFSeverity Severity, const std::string& Message)>;

class TGIFImage : public TGraphic {
public:
    TGIFImage();
    ~TGIFImage() override;
    std::string ClassName() const override { return "TGIFImage"; }

    TGIFImageList& SubImages() { return *FSubImages; }
    const TGIFImageList& SubImages() const { return *FSubImages; }
    TGIFHeader& Header() { return *FHeader; }
    const TGIFHeader& Header() const { return *FHeader; }
    TGIFGlobalColorMap& GlobalColorMap() { return FHeader->GlobalColorMap(); }
    TColor BackgroundColorValue() { return FHeader->BackgroundColorValue(); }
    // Highest RequiredVersion of the frames; 0 without frames.
    int Version() const;

    TGIFPaintFlags PaintFlags() const { return FPaintFlags; }
    void SetPaintFlags(TGIFPaintFlags Value) { FPaintFlags = Value; }
    uint8_t ReductionMethod() const { return FReductionMethod; }
    int32_t ReductionDepth() const { return FReductionDepth; }
    uint8_t DitherKind() const { return FDitherKind; }
    uint8_t EncoderKind() const { return FEncoderKind; }
    // Kept and copied; painters run on the event loop, which has no priorities.
    int32_t PainterPriority() const { return FPainterPriority; }
    void SetPainterPriority(int32_t Value) { FPainterPriority = Value; }
    // Animation speed in percent: 200 plays twice as fast; 0 shows the first
    // frame until the painter is stopped.
    int32_t PaintSpeed() const { return FPaintSpeed; }
    void SetPaintSpeed(int32_t Value) { FPaintSpeed = Value; }
    // Colour of disposed areas; clNone: the GIF's background colour.
    TColor PaintBackground() const { return FPaintBackground; }
    void SetPaintBackground(TColor Value) { FPaintBackground = Value; }

    // --- animation -------------------------------------------------------
    // Draws the image over Rect. One frame, or PaintFlags without gpAnimate:
    // frame 0 at once. Otherwise the canvas painter animates PaintBitmap
    // (started here, with the canvas's picture inside Rect as what lies
    // behind the image, and its first frame painted before this returns),
    // and PaintBitmap is stretched over Rect. With gpPaintOnCanvas the
    // painter paints on Canvas itself and must not outlive it. A nested call
    // returns at once.
    void Draw(TCanvas& Canvas, const TRect& Rect) override;
    // Creates and registers a painter of Canvas inside Rect and stores it in
    // *OwnerRef (when given); the painter clears *OwnerRef when it ends.
    // Nil, with *OwnerRef nil, for an empty image or rectangle. With
    // gpThreaded the caller starts it; without, the animation plays here and
    // nil is returned when it has ended.
    TGIFPainter* StartPainter(TGIFPainter** OwnerRef, TCanvas& Canvas, TGIFPaintFlags Flags,
                              const TRect& Rect);
    // Stops the painter that Draw started, waits for it and frees PaintBitmap.
    void StopCanvasPainter();
    // Stops and waits for every painter of the image, then frees
    // PaintBitmap. Clearing, reloading and destroying the image do this.
    void StopPainters();
    // Stops the canvas painter without waiting and frees PaintBitmap.
    void ReleasePaintBitmap();
    // The bitmap the canvas painter paints into (logical screen size); its
    // changes are the image's changes. Nil until Draw or the picture
    // operations make it.
    TBitmap* PaintBitmap() const { return FPaintBitmap.get(); }
    TGIFPainter* CanvasPainter() const { return FCanvasPainter; }
    // The painters that exist for the image, in order of creation.
    const std::vector<TGIFPainter*>& Painters() const { return FPainters; }
    bool InDraw() const { return FInDraw; }
    // Copied into every new painter.
    TGIFPainterEvent OnRunStart;
    TGIFPainterEvent OnFrameStart;
    TGIFPainterEvent OnFrameDone;
    TGIFPainterEvent OnPassStart;
    TGIFPainterEvent OnRunEnd;

    // Empties the image: no frames, no global map, screen size 0.
    void Clear();

    // Rewrites the frames so that they show the same animation with less
    // data; frames may be cropped, merged and deleted. ReductionMethod only
    // matters for its error; DitherKind and ReductionDepth are ignored.
    void Optimize(TOptimizeFlags Flags, uint8_t ReductionMethod, uint8_t DitherKind,
                  int32_t ReductionDepth);

    // nil clears; another GIF image is copied frame by frame; anything else
    // the image cannot take raises EConvertError.
    void Assign(const TPersistent* Source) override;
    // The image becomes one frame holding the bitmap (at most 256 colours).
    void Assign(const TBitmap& Source);
    // Dest becomes a copy of FirstFramePicture.
    void AssignTo(TBitmap& Dest);
    // Appends a frame of this image (taking ownership) and returns its
    // index; any other object raises "Object type not supported for
    // operation".
    int AddFrame(TPersistent* Graphic);
    // Appends a new frame holding the bitmap.
    int AddFrame(const TBitmap& Bitmap);
    // The logical screen with frame 0 drawn on it, cached as the paint
    // bitmap; nil for an image without frames.
    TBitmap* FirstFramePicture();
    // The cached paint bitmap, made blank at the logical screen size when
    // missing.
    TBitmap* EmptyPaintBitmap();

    // Puts FirstFramePicture and the GIF file on the clipboard; raises
    // "Failed to store GIF on clipboard" when the clipboard refuses.
    void SaveToClipboardFormat(TClipboard& Clipboard);
    // Reads the GIF format or a bitmap from the clipboard; other formats
    // raise "Unsupported clipboard format".
    void LoadFromClipboardFormat(TClipboard& Clipboard, TClipboardFormat Format);
    // The image inside a saved form: the GIF file, optimised first when
    // GIFOptimizeOnStream is set.
    void WriteData(TStream& Stream);

    // Guards the list of painters and CanvasPainter; held while frames change.
    std::recursive_mutex& PaintersLock() { return FPaintersLock; }

    // Calls OnWarn when it is assigned.
    virtual void Warn(TPersistent* Sender, TGIFSeverity Severity, const std::string& Message);
    TGIFWarning OnWarn;

    bool GetEmpty() const override { return FSubImages->Count() == 0; }
    int32_t GetWidth() const override { return FHeader->LogicalScreenWidth; }
    int32_t GetHeight() const override { return FHeader->LogicalScreenHeight; }
    // Below a frame's extent raises "Image width (height) too small for
    // contained frames".
    void SetWidth(int32_t Value) override;
    void SetHeight(int32_t Value) override;
    // Drops the cached screen palette and screen bitmap; they are made
    // again from the global map when next needed.
    void SetPalette(TPalette* Value) override;

    void LoadFromStream(TStream& Stream) override;
    void SaveToStream(TStream& Stream) override;

    // The most pixels the logical screen or one frame may have when loaded:
    // a larger one is refused before its pixels are allocated, with
    // PixelLimitMessage. At most (and by default) GIFMaxPixels.
    int64_t MaxPixels() const { return FMaxPixels; }
    void SetMaxPixels(int64_t Value);
    // The most pixels all frames of a file may have together when loaded
    // (GIFDefaultMaxTotalPixels unless set; at least 1): the frame that
    // would go over is refused before its pixels are allocated, with
    // TotalPixelLimitMessage, so that a small file declaring many large
    // frames cannot take the memory of all of them.
    int64_t MaxTotalPixels() const { return FMaxTotalPixels; }
    void SetMaxTotalPixels(int64_t Value);
    // Called by each frame being loaded, before its pixels are allocated:
    // adds its pixels to those of the frames loaded so far, or raises when
    // that goes over MaxTotalPixels.
    void CountLoadedPixels(int64_t Pixels);

    // Public so that the frames and maps can report through the image.
    void Changed(TPersistent* Sender) override { TGraphic::Changed(Sender); }
    void Progress(TPersistent* Sender, TProgressStage Stage, uint8_t PercentDone, bool RedrawNow,
                  const TRect& R, const std::string& Msg) override {
        TGraphic::Progress(Sender, Stage, PercentDone, RedrawNow, R, Msg);
    }

    // Whether frame bitmaps are dithered (see gpDither).
    bool UsesDitheredBitmaps() const;
    // The image's palette: the paint bitmap's, else the cached screen
    // palette, else (cached) the 216-colour palette when dithering or one
    // made from the global map, else frame 0's palette; nil without frames.
    // Raises "No global or local color table defined" when frame 0 needs
    // this palette itself.
    TPalette* GetPalette() override;

    // Caches of the drawing code.
    TBitmap* PaintBitmapCache() const { return FPaintBitmap.get(); }
    TPalette* ScreenPaletteCache() const { return FScreenPalette.get(); }

protected:
    using TGraphic::AssignTo;

    std::unique_ptr<TBitmap> FPaintBitmap;
    std::unique_ptr<TPalette> FScreenPalette;

private:
    friend class TGIFPainter;
    // Stretches (or with gpTile lays) PaintBitmap over Rect.
    void DrawPaintBitmap(TCanvas& Canvas, const TRect& Rect);

    std::recursive_mutex FPaintersLock;
    std::vector<TGIFPainter*> FPainters;
    TGIFPainter* FCanvasPainter = nullptr;
    bool FInDraw = false;
    // Expires when the image is destroyed: code that ran a painter's run on
    // the calling thread (which processes messages) checks it before it
    // touches the image again.
    std::shared_ptr<char> FAlive = std::make_shared<char>();
    std::unique_ptr<TGIFImageList> FSubImages;
    std::unique_ptr<TGIFHeader> FHeader;
    int64_t FMaxPixels = GIFMaxPixels;
    int64_t FMaxTotalPixels = GIFDefaultMaxTotalPixels;
    int64_t FLoadedPixels = 0;  // of the frames loaded since Clear()
    TGIFPaintFlags FPaintFlags;
    uint8_t FReductionMethod;
    int32_t FReductionDepth;
    uint8_t FDitherKind;
    uint8_t FEncoderKind;
    int32_t FPainterPriority;
    int32_t FPaintSpeed;
    TColor FPaintBackground;
    bool FPaletteRequest = false;  // GetPalette is asking frame 0
};

}  // namespace qv
