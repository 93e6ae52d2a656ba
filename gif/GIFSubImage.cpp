#include "gif/GIFSubImage.h"

#include <algorithm>

#include "gif/GIFException.h"
#include "gif/GIFExtensions.h"
#include "gif/GIFHeader.h"
#include "gif/GIFImage.h"
#include "gif/GIFLZW.h"
#include "platform/ByteReader.h"

namespace qv {

TGIFSubImage::TGIFSubImage(TGIFImage* Image)
    : TGIFItem(Image), FLocalColorMap(this), FExtensionList(Image) {}

TGIFSubImage::~TGIFSubImage() {
    // Extensions first: a graphic control extension clears our fields.
    FExtensionList.Clear();
    if (FOwnerImage) FOwnerImage->SubImages().Remove(this);
}

void TGIFSubImage::SetInterlaceFlag(bool Value) {
    FPacked = Value ? uint8_t(FPacked | idInterlaced) : uint8_t(FPacked & ~idInterlaced);
}

void TGIFSubImage::AllocatePixels(uint8_t Fill) {
    FreeBitmap();
    std::vector<uint8_t>().swap(FPixelData);
    uint64_t size = uint64_t(FWidth) * FHeight;
    if (int64_t(size) > GIFMaxPixels) GIFError(gifmsg::sInvalidData);
    FPixelData.assign(size_t(size), Fill);
}

void TGIFSubImage::SetSize(uint16_t NewWidth, uint16_t NewHeight) {
    FWidth = NewWidth;
    FHeight = NewHeight;
    AllocatePixels(0);
}

uint8_t TGIFSubImage::PixelAt(int32_t X, int32_t Y) const {
    if (X < 0 || X >= FWidth || Y < 0 || Y >= FHeight) GIFError(gifmsg::sInvalidPixelCoord);
    if (FPixelData.empty()) return 0;
    return FPixelData[size_t(Y) * FWidth + size_t(X)];
}

uint8_t* TGIFSubImage::RowPointer(int32_t Y) {
    if (Y < 0 || Y >= FHeight) GIFError(gifmsg::sInvalidPixelCoord);
    if (FPixelData.empty()) {
        if (uint64_t(FWidth) * FHeight == 0) GIFError(gifmsg::sEmptyImage);
        AllocatePixels(0);
    }
    return FPixelData.data() + size_t(Y) * FWidth;
}

TGIFColorMap& TGIFSubImage::ActiveColorMap() {
    if (FLocalColorMap.Count() > 0) return FLocalColorMap;
    if (FOwnerImage && FOwnerImage->GlobalColorMap().Count() > 0) return FOwnerImage->GlobalColorMap();
    return FLocalColorMap;
}

TGIFDisposalMethod TGIFSubImage::Disposal() const {
    return FGraphicControl ? FGraphicControl->Disposal() : TGIFDisposalMethod::None;
}

bool TGIFSubImage::IsEmpty() const { return FPixelData.empty() || FWidth == 0 || FHeight == 0; }

int TGIFSubImage::RequiredVersion() const {
    return FLocalColorMap.SortFlag() || FExtensionList.Count() > 0 ? 2 : 1;
}

void TGIFSubImage::Reset() {
    FExtensionList.Clear();
    FLocalColorMap.Clear();
    FreeBitmap();
    std::vector<uint8_t>().swap(FPixelData);
    FWidth = 0;
    FHeight = 0;
    FHasTransparency = false;
    FGraphicControl = nullptr;
}

void TGIFSubImage::FreeBitmap() {
    FFrameBitmap.reset();
    FTransparencyMask.reset();
    FMaskPending = true;
}

// Nil always drops a built bitmap, even when no palette was cached: a frame
// drawn with the image's palette must follow a change of its local map too.
void TGIFSubImage::SetFramePalette(std::unique_ptr<TPalette> Value) {
    if (Value && Value.get() == FFramePalette.get()) return;
    FFramePalette = std::move(Value);
    if (FFrameBitmap) {
        FreeBitmap();
        if (FOwnerImage) {
            FOwnerImage->SetPaletteModified(true);
            FOwnerImage->Changed(this);
        }
    }
}

// A frame: its extension blocks, then (unless the list ended at the trailer,
// a zero byte or the end of the stream) the image descriptor
//   separator u8 (not checked), left u16, top u16, width u16, height u16,
//   packed u8: bit 7 local table, bit 6 interlaced, bit 5 sorted,
//              bits 0..2 table size
// the local colour table when bit 7 is set, and the image data.
void TGIFSubImage::LoadFromStream(TStream& Stream) {
    Reset();
    FExtensionList.LoadFromStream(Stream, this);
    FHadGraphicControl = FGraphicControl != nullptr;
    FDeclaredWithoutArea = false;

    uint8_t next = 0;
    if (!GIFReadByte(Stream, next)) return;
    GIFStepBack(Stream);
    // A frame without an image: it keeps its extensions and stays empty.
    if (next == 0x3B || next == 0) return;

    uint8_t desc[10];
    GIFReadExact(Stream, desc, 10);
    TByteReader r(desc, sizeof desc, "image descriptor");
    FSeparator = r.U8();
    FLeft = r.U16LE();
    FTop = r.U16LE();
    FWidth = r.U16LE();
    FHeight = r.U16LE();
    FPacked = r.U8();

    if (FWidth == 0 || FHeight == 0) {
        FDeclaredWithoutArea = true;
        if (FOwnerImage) {
            FWidth = uint16_t(FOwnerImage->GetWidth());
            FHeight = uint16_t(FOwnerImage->GetHeight());
        }
        Warn(1, gifmsg::sScreenSizeExceeded);
    }
    // Checked before the local table and the pixels are read or allocated.
    const int64_t limit = FOwnerImage ? FOwnerImage->MaxPixels() : GIFMaxPixels;
    if (int64_t(FWidth) * FHeight > limit) {
        const int number = FOwnerImage ? FOwnerImage->SubImages().Count() + 1 : 1;
        GIFError(PixelLimitMessage("frame " + std::to_string(number), FWidth, FHeight, limit));
    }
    if (FOwnerImage) FOwnerImage->CountLoadedPixels(int64_t(FWidth) * FHeight);

    if (FPacked & idLocalColorTable)
        FLocalColorMap.LoadFromStream(Stream, int32_t(1) << (1 + (FPacked & idColorTableSize)));
    DecodePixels(Stream);
}

// Pixels for which the data gives no value keep the transparent index of a
// graphic control extension read before the descriptor, otherwise 0.
void TGIFSubImage::DecodePixels(TStream& Stream) {
    uint8_t fill = 0;
    if (FHasTransparency && FGraphicControl) fill = FGraphicControl->TransparentColorIndex();
    AllocatePixels(fill);
    DecodeLZW(Stream, PixelData(), FWidth, FHeight, InterlaceFlag(),
              [this](const std::string& message) { Warn(1, message); });
}

// Extensions, then, for a frame with pixels, the image descriptor, the local
// colour table and the LZW data. The descriptor's packed byte is rebuilt:
// with a local table its size, bit 7 and the sort bit (no interlacing);
// without one only bits 6, 4 and 3 are kept.
void TGIFSubImage::SaveToStream(TStream& Stream) {
    FExtensionList.SaveToStream(Stream);
    if (IsEmpty()) return;

    if (FLocalColorMap.Count() > 0) {
        FPacked = uint8_t(((FLocalColorMap.IndexBits() - 1) & idColorTableSize) | idLocalColorTable);
        if (FLocalColorMap.SortFlag()) FPacked |= idSort;
    } else {
        FPacked &= 0x58;
    }
    GIFWriteByte(Stream, ImageSeparator);
    GIFWriteWord(Stream, FLeft);
    GIFWriteWord(Stream, FTop);
    GIFWriteWord(Stream, FWidth);
    GIFWriteWord(Stream, FHeight);
    GIFWriteByte(Stream, FPacked);
    FLocalColorMap.SaveToStream(Stream);

    // The code size must cover every index in the pixels and the map.
    int bits = std::max(2, int(ActiveColorMap().IndexBits()));
    uint8_t highest = 0;
    for (uint8_t v : FPixelData) highest = std::max(highest, v);
    while (bits < 8 && (1 << bits) <= highest) ++bits;
    EncodeLZW(Stream, PixelData(), FWidth, FHeight, InterlaceFlag(), bits);
}

}  // namespace qv
