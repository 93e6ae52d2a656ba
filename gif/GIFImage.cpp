/*
 * Holds a GIF image and its settings: the constructor copies paint and reduction settings from one
 * shared defaults object, then empties the image. The image owns its frame list and its header,
 * and reads or writes a whole file as header, then frames, then trailer. Clear resets the frames,
 * the loaded-pixel count, the global map and the screen size, then rebuilds the packed byte.
 * Loading and saving report progress at the start, and again at the end whether or not the work
 * succeeded.
 */
#include "gif/GIFImage.h"

#include <algorithm>

#include "gif/GIFException.h"

namespace qv {

TGIFImageDefaults& GIFImageDefaults() {
    // A function-local static: it is built on first use, and each image's constructor reads the
    // same object.
    static TGIFImageDefaults defaults;
    return defaults;
}

TGIFImage::TGIFImage()
    : FSubImages(std::make_unique<TGIFImageList>(this)),
      FHeader(std::make_unique<TGIFHeader>(this)) {
    const TGIFImageDefaults& d = GIFImageDefaults();
    FPaintFlags = d.PaintFlags;
    FReductionMethod = d.ReductionMethod;
    FReductionDepth = d.ReductionDepth;
    FDitherKind = d.DitherKind;
    FEncoderKind = d.EncoderKind;
    FPainterPriority = d.PainterPriority;
    FPaintSpeed = d.PaintSpeed;
    FPaintBackground = d.PaintBackground;
    // Clear runs last because it uses FSubImages and FHeader, which must already exist.
    Clear();
}

TGIFImage::~TGIFImage() {
    StopPainters();
    FSubImages->Clear();
}

int TGIFImage::Version() const {
    int version = 0;
    // The loop stops once it reaches version 2. With no frames the result is 0, which SaveToStream
    // refuses.
    for (int i = 0; i < FSubImages->Count() && version < 2; ++i)
        version = std::max(version, FSubImages->SubImage(i)->RequiredVersion());
    return version;
}

void TGIFImage::Clear() {
    StopPainters();
    FSubImages->Clear();
    FLoadedPixels = 0;
    FHeader->GlobalColorMap().Clear();
    FHeader->LogicalScreenWidth = 0;
    FHeader->LogicalScreenHeight = 0;
    // Called after the map is emptied, so the packed byte no longer claims a global colour table.
    FHeader->Prepare();
    // The argument is ignored: this drops the screen palette and, if a paint bitmap exists,
    // releases it and marks the palette modified.
    SetPalette(nullptr);
}

void TGIFImage::Warn(TPersistent* Sender, TGIFSeverity Severity, const std::string& Message) {
    if (OnWarn) OnWarn(Sender, Severity, Message);
}

// Kept within 1 to GIFMaxPixels: 0 becomes 1, and 2^30 becomes 2^28.
void TGIFImage::SetMaxPixels(int64_t Value) { FMaxPixels = std::clamp<int64_t>(Value, 1, GIFMaxPixels); }

void TGIFImage::SetMaxTotalPixels(int64_t Value) { FMaxTotalPixels = std::max<int64_t>(Value, 1); }

void TGIFImage::CountLoadedPixels(int64_t Pixels) {
    // FLoadedPixels never passes FMaxTotalPixels: the difference cannot overflow.
    if (Pixels > FMaxTotalPixels - FLoadedPixels) {
        // For example, with limit 100, 90 pixels loaded and Pixels 20, the check 20 > 10 fails.
        // With 3 frames in the list, the message says "frames 1 to 4".
        const int frames = FSubImages->Count() + 1;
        GIFError(TotalPixelLimitMessage(frames == 1 ? "frame 1" : "frames 1 to " + std::to_string(frames),
                                        FLoadedPixels + Pixels, FMaxTotalPixels));
    }
    FLoadedPixels += Pixels;
}

void TGIFImage::SetWidth(int32_t Value) {
    for (int i = 0; i < FSubImages->Count(); ++i) {
        const TGIFSubImage* frame = FSubImages->SubImage(i);
        // The screen must be at least as wide as every frame's Left + Width. Otherwise nothing is
        // changed.
        if (Value < int32_t(frame->Left()) + frame->Width()) GIFError(gifmsg::sBadWidth);
    }
    // Only a real change releases the paint bitmap and notifies listeners.
    if (Value != FHeader->LogicalScreenWidth) {
        FHeader->LogicalScreenWidth = uint16_t(Value);
        ReleasePaintBitmap();
        Changed(this);
    }
}

void TGIFImage::SetHeight(int32_t Value) {
    for (int i = 0; i < FSubImages->Count(); ++i) {
        const TGIFSubImage* frame = FSubImages->SubImage(i);
        if (Value < int32_t(frame->Top()) + frame->Height()) GIFError(gifmsg::sBadHeight);
    }
    if (Value != FHeader->LogicalScreenHeight) {
        FHeader->LogicalScreenHeight = uint16_t(Value);
        ReleasePaintBitmap();
        Changed(this);
    }
}

void TGIFImage::SetPalette(TPalette*) {
    FScreenPalette.reset();
    if (FPaintBitmap) {
        ReleasePaintBitmap();
        SetPaletteModified(true);
        Changed(this);
    }
}

// A GIF file: header, frames, trailer. On an error the stream goes back to
// where reading began and the frames read so far stay in the image.
void TGIFImage::LoadFromStream(TStream& Stream) {
    Progress(this, TProgressStage::psStarting, 0, false, TRect{}, gifmsg::sProgressLoading);
    bool ok = false;
    int64_t start = 0;
    try {
        Clear();
        start = Stream.Position();
        FHeader->LoadFromStream(Stream);
        FSubImages->LoadFromStream(Stream, this);
        // The trailer is a temporary: it is read only to check its byte and is not kept.
        TGIFTrailer trailer(this);
        trailer.LoadFromStream(Stream);
        ok = true;
    } catch (...) {
        // A failure to rewind is swallowed, so the first error is the one that is rethrown.
        try {
            Stream.SetPosition(start);
        } catch (const Exception&) {
        }
        Progress(this, TProgressStage::psEnding, 0, true, TRect{}, gifmsg::sProgressLoading);
        throw;
    }
    Progress(this, TProgressStage::psEnding, ok ? 100 : 0, true, TRect{}, gifmsg::sProgressLoading);
}

void TGIFImage::SaveToStream(TStream& Stream) {
    Progress(this, TProgressStage::psStarting, 0, false, TRect{}, gifmsg::sProgressSaving);
    try {
        if (Version() == 0) GIFError(gifmsg::sUnsupportedVersion);
        // Prepare runs before writing, so the packed byte matches the global map and the frames'
        // colour resolutions.
        FHeader->Prepare();
        FHeader->SaveToStream(Stream);
        FSubImages->SaveToStream(Stream);
        TGIFTrailer trailer(this);
        trailer.SaveToStream(Stream);
    } catch (...) {
        Progress(this, TProgressStage::psEnding, 0, true, TRect{}, gifmsg::sProgressSaving);
        throw;
    }
    Progress(this, TProgressStage::psEnding, 100, true, TRect{}, gifmsg::sProgressSaving);
}

}  // namespace qv
