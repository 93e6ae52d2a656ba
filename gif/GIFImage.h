// A GIF in memory: header, frames and the image-wide settings, loaded from
// and saved to GIF87a/GIF89a streams.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "gif/GIFColorMap.h"
#include "gif/GIFExtensions.h"
#include "gif/GIFHeader.h"
#include "gif/GIFModel.h"
#include "gif/GIFSubImage.h"
#include "platform/Graphics.h"

namespace qv {

// Bits of TGIFImage::PaintFlags.
using TGIFPaintFlags = uint16_t;
// Frames are dithered to the 216-colour palette ...
inline constexpr TGIFPaintFlags gpDither = 0x0200;
// ... but only on displays of 8 bits per pixel or fewer.
inline constexpr TGIFPaintFlags gpDitherPaletteOnly = 0x0400;

// Process-wide defaults given to every new image.
struct TGIFImageDefaults {
    TGIFPaintFlags PaintFlags = 0x060F;
    uint8_t ReductionMethod = 6;
    int32_t ReductionDepth = 8;
    uint8_t DitherKind = 0;
    uint8_t EncoderKind = 0;  // 0 LZW, 1 run-length
    int32_t PainterPriority = 3;
    int32_t PaintSpeed = 100;
    TColor PaintBackground = 0x1FFFFFFF;  // no colour
};
TGIFImageDefaults& GIFImageDefaults();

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
    int32_t PainterPriority() const { return FPainterPriority; }
    int32_t PaintSpeed() const { return FPaintSpeed; }
    TColor PaintBackground() const { return FPaintBackground; }

    // Empties the image: no frames, no global map, screen size 0.
    void Clear();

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
    // Stops the animation painters working on this image; none run yet.
    virtual void StopPainters() {}

    std::unique_ptr<TBitmap> FPaintBitmap;
    std::unique_ptr<TPalette> FScreenPalette;

private:
    std::unique_ptr<TGIFImageList> FSubImages;
    std::unique_ptr<TGIFHeader> FHeader;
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
