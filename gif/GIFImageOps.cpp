// The image as a graphic of the platform: copying, adding frames, the
// clipboard, saving inside forms, and the registration of the format.
#include <unordered_map>

#include "gif/GIFException.h"
#include "gif/GIFExtensions.h"
#include "gif/GIFHeader.h"
#include "gif/GIFImage.h"
#include "gif/GIFSubImage.h"
#include "platform/PictureFormats.h"
#include "platform/Stream.h"

namespace qv {

bool GIFOptimizeOnStream = false;

// A function-local static, so the format is registered with the clipboard on the first call only
// and every later call returns that same value.
TClipboardFormat GIFClipboardFormat() {
    static const TClipboardFormat format = RegisterClipboardFormat("GIF Image");
    return format;
}

namespace {

// The picture class knows the format while the GIF unit is part of the
// program.
struct TGIFFormatRegistration {
    // Runs during static initialisation of this file; the file extension and the clipboard format
    // both map to the same factory, which makes an empty TGIFImage.
    TGIFFormatRegistration() {
        auto create = []() -> std::unique_ptr<TGraphic> { return std::make_unique<TGIFImage>(); };
        RegisterFileFormat("GIF", "GIF Image", "TGIFImage", create);
        RegisterClipboardFormat(GIFClipboardFormat(), "TGIFImage", create);
    }
    // Runs at program exit and removes the class from the picture formats again.
    ~TGIFFormatRegistration() { UnregisterGraphicClass("TGIFImage"); }
};
// Constructing this global object is what performs the registration.
const TGIFFormatRegistration GIFFormatRegistration;

// A bitmap as the pixels of a frame: its distinct colours, in the order
// they are met row by row, become the local colour map. More than 256
// colours would need a colour reduction, which is not done here; that is
// the platform's conversion error.
void ImportBitmap(TGIFSubImage& Frame, const TBitmap& Bitmap) {
    // Frame sizes are stored as 16 bits (see the casts at SetSize), so wider or taller bitmaps are
    // refused before the frame is touched.
    if (Bitmap.Width() > 0xFFFF || Bitmap.Height() > 0xFFFF)
        throw EConvertError("Cannot assign a TBitmap to a TGIFImage");
    // Reset comes before the empty check, so an empty bitmap leaves a reset frame with no pixels.
    Frame.Reset();
    if (Bitmap.Empty()) return;
    // One colour index per pixel, row by row.
    std::vector<uint8_t> pixels(size_t(Bitmap.Width()) * size_t(Bitmap.Height()));
    std::vector<TColor> colors;
    std::unordered_map<TColor, uint8_t> indexOf;
    for (int32_t y = 0; y < Bitmap.Height(); ++y)
        for (int32_t x = 0; x < Bitmap.Width(); ++x) {
            TColor c = Bitmap.Canvas().Pixels(x, y);
            auto it = indexOf.find(c);
            if (it == indexOf.end()) {
                // Indices 0 up to MaxColors-1 are handed out in the order colours are first met;
                // the first colour beyond that many throws and leaves the frame reset.
                if (colors.size() == size_t(TGIFColorMap::MaxColors))
                    throw EConvertError("Cannot assign a TBitmap to a TGIFImage");
                it = indexOf.emplace(c, uint8_t(colors.size())).first;
                colors.push_back(c);
            }
            // Index of this pixel's colour in the new local map.
            pixels[size_t(y) * size_t(Bitmap.Width()) + size_t(x)] = it->second;
        }
    // The copy writes Width*Height bytes through PixelData, so the frame gets its size first.
    Frame.SetSize(uint16_t(Bitmap.Width()), uint16_t(Bitmap.Height()));
    std::copy(pixels.begin(), pixels.end(), Frame.PixelData());
    // Colours are added in the order their indices were handed out, so pixel value i names the
    // i-th colour added.
    for (TColor c : colors) Frame.LocalColorMap().AddColor(c);
}

}  // namespace

// --- frames --------------------------------------------------------------------

void TGIFSubImage::Assign(const TPersistent* Source) {
    // Sources that are not frames go to the base class's assignment.
    auto* source = dynamic_cast<const TGIFSubImage*>(Source);
    if (!source) {
        TPersistent::Assign(Source);
        return;
    }
    // Copying itself or an empty source leaves this frame unchanged, not even reset.
    if (source == this || source->IsEmpty()) return;

    Reset();
    FSeparator = source->FSeparator;
    FLeft = source->FLeft;
    FTop = source->FTop;
    FWidth = source->FWidth;
    FHeight = source->FHeight;
    FPacked = source->FPacked;
    FPixelData = source->FPixelData;
    FLocalColorMap.Assign(&source->FLocalColorMap);

    // Extensions through their stream form; a graphic control extension
    // read back becomes this frame's.
    TMemoryStream stream;
    // SaveToStream is not const, hence the cast; the source's list is only read.
    const_cast<TGIFExtensionList&>(source->FExtensionList).SaveToStream(stream);
    stream.SetPosition(0);
    // This frame is passed as owner, so the extensions read back belong to it.
    FExtensionList.LoadFromStream(stream, this);
    FHasTransparency = source->FHasTransparency;
    FHadGraphicControl = source->FHadGraphicControl;

    // The cached frame bitmap is copied deeply, and only when the source has one.
    if (source->FFrameBitmap) {
        auto bitmap = std::make_unique<TBitmap>();
        bitmap->Assign(*source->FFrameBitmap);
        FFrameBitmap = std::move(bitmap);
    }
}

// --- the image -----------------------------------------------------------------

void TGIFImage::Assign(const TPersistent* Source) {
    // Assigning the image to itself does nothing; a nil source only clears.
    if (Source == this) return;
    if (!Source) {
        Clear();
        return;
    }
    auto* source = dynamic_cast<const TGIFImage*>(Source);
    if (!source) {
        // No other graphic can be drawn into frames here: the platform's
        // assignment asks the source to copy itself, or reports that the
        // assignment is impossible.
        Clear();
        // The image is cleared first, so a conversion the base class refuses leaves it empty.
        TGraphic::Assign(Source);
        return;
    }

    Clear();
    // The source's events report the copy; the image's own come back after.
    TProgressEvent ownProgress = std::move(OnProgress);
    TGIFWarning ownWarn = std::move(OnWarn);
    OnProgress = source->OnProgress;
    OnWarn = source->OnWarn;
    const std::string message = gifmsg::sProgressCopying;
    bool ok = false;
    try {
        Progress(this, TProgressStage::psStarting, 0, false, TRect{}, message);
        FHeader->Assign(&source->Header());
        FPainterPriority = source->FPainterPriority;
        FPaintBackground = source->FPaintBackground;
        FPaintFlags = source->FPaintFlags;
        FReductionMethod = source->FReductionMethod;
        FDitherKind = source->FDitherKind;
        // The progress division only runs when count is above 0; for 3 frames it reports 33, 66
        // and 100.
        const int count = source->SubImages().Count();
        for (int i = 0; i < count; ++i) {
            // Made with this image as owner, so AddFrame's ownership test accepts it.
            auto frame = std::make_unique<TGIFSubImage>(this);
            frame->Assign(source->SubImages().SubImage(i));
            AddFrame(frame.release());
            Progress(this, TProgressStage::psRunning, uint8_t((i + 1) * 100 / count), false, TRect{},
                     message);
        }
        ok = true;
    } catch (...) {
        // On any failure the run is ended at 0 percent and the own handlers restored before
        // rethrowing; frames copied so far stay.
        Progress(this, TProgressStage::psEnding, 0, false, TRect{}, message);
        OnProgress = std::move(ownProgress);
        OnWarn = std::move(ownWarn);
        throw;
    }
    Progress(this, TProgressStage::psEnding, ok ? 100 : 0, false, TRect{}, message);
    OnProgress = std::move(ownProgress);
    OnWarn = std::move(ownWarn);
}

void TGIFImage::Assign(const TBitmap& Source) {
    // Clear sets the screen to 0 by 0, so AddFrame makes the screen exactly the bitmap's size.
    Clear();
    AddFrame(Source);
}

int TGIFImage::AddFrame(TPersistent* Graphic) {
    auto* frame = dynamic_cast<TGIFSubImage*>(Graphic);
    // A frame belongs to the image it was made for, once.
    if (!frame || frame->OwnerImage() != this || FSubImages->IndexOf(frame) >= 0)
        GIFError(gifmsg::sUnsupportedClass);
    int index = FSubImages->Add(frame);
    // Stops the canvas painter and drops the cached picture, so FirstFramePicture redraws it with
    // the new frame.
    ReleasePaintBitmap();
    Changed(this);
    return index;
}

int TGIFImage::AddFrame(const TBitmap& Bitmap) {
    auto frame = std::make_unique<TGIFSubImage>(this);
    ImportBitmap(*frame, Bitmap);
    // The logical screen grows to hold the new frame.
    if (frame->Width() > FHeader->LogicalScreenWidth) FHeader->LogicalScreenWidth = frame->Width();
    if (frame->Height() > FHeader->LogicalScreenHeight) FHeader->LogicalScreenHeight = frame->Height();
    return AddFrame(frame.release());
}

TBitmap* TGIFImage::FirstFramePicture() {
    if (GetEmpty()) return nullptr;
    // Whatever the cached paint bitmap holds is returned, also after painters have drawn later
    // frames into it.
    if (FPaintBitmap) return FPaintBitmap.get();
    auto bitmap = std::make_unique<TBitmap>();
    TGIFSubImage* first = FSubImages->SubImage(0);
    const TRect screen{0, 0, GetWidth(), GetHeight()};
    // A frame covering exactly the screen is copied from its frame bitmap; without one the picture
    // stays empty.
    if (first->FrameBounds() == screen) {
        if (TBitmap* frameBitmap = first->FrameBitmap()) bitmap->Assign(*frameBitmap);
    } else {
        if (TPalette* palette = GetPalette()) bitmap->SetPalette(palette->Clone());
        bitmap->SetSize(screen.Right, screen.Bottom);
        // Otherwise the frame is drawn at its position on a screen-sized bitmap with transparency
        // honoured.
        first->Draw(bitmap->Canvas(), screen, true, false);
    }
    // Edits of the cached bitmap report as changes of the image.
    bitmap->OnChange = [this](TBitmap&) { Changed(this); };
    FPaintBitmap = std::move(bitmap);
    return FPaintBitmap.get();
}

TBitmap* TGIFImage::EmptyPaintBitmap() {
    if (!FPaintBitmap) {
        auto bitmap = std::make_unique<TBitmap>();
        if (TPalette* palette = GetPalette()) bitmap->SetPalette(palette->Clone());
        bitmap->SetSize(GetWidth(), GetHeight());
        bitmap->OnChange = [this](TBitmap&) { Changed(this); };
        FPaintBitmap = std::move(bitmap);
    }
    return FPaintBitmap.get();
}

void TGIFImage::AssignTo(TBitmap& Dest) {
    if (TBitmap* picture = FirstFramePicture())
        Dest.Assign(*picture);
    else
        Dest.SetSize(0, 0);
}

void TGIFImage::SaveToClipboardFormat(TClipboard& Clipboard) {
    // An image without frames puts nothing on the clipboard and raises nothing.
    if (GetEmpty()) return;
    TMemoryStream stream;
    SaveToStream(stream);
    TBitmap* picture = FirstFramePicture();
    // The bitmap and the GIF data are both stored; either refusal raises.
    if ((picture && !Clipboard.SetBitmap(*picture)) || !Clipboard.SetData(GIFClipboardFormat(), stream.Bytes()))
        GIFError(gifmsg::sFailedPaste);
}

void TGIFImage::LoadFromClipboardFormat(TClipboard& Clipboard, TClipboardFormat Format) {
    if (Format == GIFClipboardFormat()) {
        std::vector<uint8_t> data;
        if (!Clipboard.GetData(Format, data)) GIFError(gifmsg::sUnknownClipboardFormat);
        // The clipboard bytes are parsed as a complete GIF file.
        TBytesStream stream(data.data(), int64_t(data.size()));
        LoadFromStream(stream);
        return;
    }
    if (Format == CF_BITMAP) {
        TBitmap bitmap;
        if (!Clipboard.GetBitmap(bitmap)) GIFError(gifmsg::sUnknownClipboardFormat);
        // A bitmap becomes the single frame of the image.
        Assign(bitmap);
        return;
    }
    GIFError(gifmsg::sUnknownClipboardFormat);
}

void TGIFImage::WriteData(TStream& Stream) {
    // Optimize rewrites this image's own frames, not a copy, before they are saved.
    if (GIFOptimizeOnStream) Optimize(optAll, 0, 0, 8);
    SaveToStream(Stream);
}

}  // namespace qv
