#include "gif/GIFHeader.h"

#include <algorithm>
#include <cstring>

#include "gif/GIFException.h"
#include "gif/GIFImage.h"
#include "platform/ByteReader.h"

namespace qv {

namespace {

constexpr uint8_t lsdGlobalColorTable = 0x80;
constexpr uint8_t lsdColorResolution = 0x70;
constexpr uint8_t lsdSort = 0x08;
constexpr uint8_t lsdColorTableSize = 0x07;

bool IsGIFSignature(const uint8_t* b) {
    auto upper = [](uint8_t c) { return uint8_t(c >= 'a' && c <= 'z' ? c - 32 : c); };
    return upper(b[0]) == 'G' && upper(b[1]) == 'I' && upper(b[2]) == 'F';
}

}  // namespace

TGIFHeader::TGIFHeader(TGIFImage* Image) : TGIFItem(Image), FGlobalColorMap(this) {}

int TGIFHeader::RequiredVersion() const {
    return FGlobalColorMap.SortFlag() || PixelAspectRatio != 0 ? 2 : 1;
}

TColor TGIFHeader::BackgroundColorValue() { return FGlobalColorMap.Entry(BackgroundColorIndex); }

void TGIFHeader::Clear() {
    FGlobalColorMap.Clear();
    LogicalScreenWidth = 0;
    LogicalScreenHeight = 0;
    PackedFields = 0;
    BackgroundColorIndex = 0;
    PixelAspectRatio = 0;
}

void TGIFHeader::Assign(const TPersistent* Source) {
    if (auto* header = dynamic_cast<const TGIFHeader*>(Source)) {
        FGlobalColorMap.Assign(&header->FGlobalColorMap);
        LogicalScreenWidth = header->LogicalScreenWidth;
        LogicalScreenHeight = header->LogicalScreenHeight;
        PackedFields = header->PackedFields;
        BackgroundColorIndex = header->BackgroundColorIndex;
        PixelAspectRatio = header->PixelAspectRatio;
        return;
    }
    if (auto* map = dynamic_cast<const TGIFColorMap*>(Source)) {
        Clear();
        FGlobalColorMap.Assign(map);
        return;
    }
    TGIFItem::Assign(Source);
}

// Packed byte of the logical screen descriptor as it is written:
//   bit 7     global colour table present
//   bits 4..6 colour resolution: highest (IndexBits - 1) of header and frames
//   bit 3     global table sorted
//   bits 0..2 global table size: IndexBits of the global map - 1
// The size field follows the global map alone, so that it always matches
// the number of entries written after it.
void TGIFHeader::Prepare() {
    int32_t resolution = FGlobalColorMap.IndexBits() - 1;
    if (TGIFImage* image = OwnerImage()) {
        for (int i = 0; i < image->SubImages().Count(); ++i)
            resolution = std::max(resolution, image->SubImages().SubImage(i)->ColorResolution());
    }
    if (resolution < 0) resolution = 0;
    uint8_t packed = uint8_t((resolution & 7) << 4);
    if (FGlobalColorMap.Count() > 0) {
        packed |= lsdGlobalColorTable;
        if (FGlobalColorMap.SortFlag()) packed |= lsdSort;
        packed |= uint8_t((FGlobalColorMap.IndexBits() - 1) & lsdColorTableSize);
    }
    PackedFields = packed;
}

// Header block:
//   signature  "GIF" (any case), may also start 4 bytes later
//   version    3 bytes, not examined
//   logical screen descriptor (7 bytes):
//     width u16, height u16, packed u8, background index u8, aspect ratio u8
//   global colour table when packed bit 7: 2^(1 + (packed & 7)) triples
void TGIFHeader::LoadFromStream(TStream& Stream) {
    int64_t start = Stream.Position();
    uint8_t sig[6];
    GIFReadExact(Stream, sig, 6);
    if (!IsGIFSignature(sig)) {
        // Tolerated: 4 bytes of something before the signature.
        Stream.SetPosition(start);
        GIFSkip(Stream, 4);
        GIFReadExact(Stream, sig, 6);
        if (!IsGIFSignature(sig)) GIFError(gifmsg::sBadSignature);
    }
    uint8_t lsd[7];
    GIFReadExact(Stream, lsd, 7);
    TByteReader r(lsd, sizeof lsd, "logical screen descriptor");
    LogicalScreenWidth = r.U16LE();
    LogicalScreenHeight = r.U16LE();
    PackedFields = r.U8();
    BackgroundColorIndex = r.U8();
    PixelAspectRatio = r.U8();
    const int64_t limit = OwnerImage() ? OwnerImage()->MaxPixels() : GIFMaxPixels;
    if (int64_t(LogicalScreenWidth) * LogicalScreenHeight > limit)
        GIFError(PixelLimitMessage("logical screen", LogicalScreenWidth, LogicalScreenHeight, limit));
    if (PackedFields & lsdGlobalColorTable)
        FGlobalColorMap.LoadFromStream(Stream, int32_t(1) << (1 + (PackedFields & lsdColorTableSize)));
    else
        FGlobalColorMap.Clear();
}

void TGIFHeader::SaveToStream(TStream& Stream) {
    int version = OwnerImage() ? OwnerImage()->Version() : RequiredVersion();
    Stream.WriteBuffer(version >= 2 ? "GIF89a" : "GIF87a", 6);
    GIFWriteWord(Stream, LogicalScreenWidth);
    GIFWriteWord(Stream, LogicalScreenHeight);
    GIFWriteByte(Stream, PackedFields);
    GIFWriteByte(Stream, BackgroundColorIndex);
    GIFWriteByte(Stream, PixelAspectRatio);
    FGlobalColorMap.SaveToStream(Stream);
}

void TGIFTrailer::SaveToStream(TStream& Stream) { GIFWriteByte(Stream, 0x3B); }

// One byte, 0x3B. A missing trailer is accepted silently.
void TGIFTrailer::LoadFromStream(TStream& Stream) {
    uint8_t b = 0;
    if (GIFReadByte(Stream, b) && b != 0x3B) Warn(1, gifmsg::sBadTrailer);
}

}  // namespace qv
