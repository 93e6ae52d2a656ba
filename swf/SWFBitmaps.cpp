#include "swf/SWFBitmaps.h"

#include <algorithm>
#include <string>

#include "platform/Exceptions.h"
#include "platform/Stream.h"
#include "swf/SWFTagBody.h"

namespace qv {

namespace {

// JPEG start- and end-of-image markers; as 16-bit little-endian words they
// read 0xD8FF and 0xD9FF.
constexpr uint8_t kSOI[2] = {0xFF, 0xD8};
constexpr uint8_t kEOI[2] = {0xFF, 0xD9};
constexpr uint16_t kSOIWord = 0xD8FF;

void CopyBlock(TSWFDataBlock& block, TSWFDataWriteEvent& event, const TSWFDataBlock& sourceBlock,
               const TSWFDataWriteEvent& sourceEvent) {
    event = sourceEvent;
    if (sourceEvent)
        block.Clear();
    else
        block.CopyFrom(sourceBlock);
}

void WriteBlock(TSWFObject& sender, TBitsEngine& engine, const TSWFDataBlock& block,
                const TSWFDataWriteEvent& event) {
    engine.FlushBits(true);
    TStream& stream = engine.Stream();
    if (event) {
        event(sender, engine);
        engine.FlushBits(true);
        // Whatever the event did with the position, what follows goes
        // after its bytes.
        stream.Seek(0, TSeekOrigin::soEnd);
    } else if (block.Size() > 0) {
        stream.WriteBuffer(block.Data(), block.Size());
    }
}

// count bytes of the body as an owned block, within the size cap.
std::vector<uint8_t> ReadBlock(const TSWFObject& tag, TBitsEngine& body, int64_t count,
                               const char* what) {
    if (count > kMaxSWFDataSize)
        throw EReadError(std::string("The ") + what + " of SWF tag " + std::to_string(tag.TagID()) +
                         " is too large: " + std::to_string(count) + " bytes");
    return body.ReadBytes(size_t(count));
}

}  // namespace

// --- TSWFDataBlock -----------------------------------------------------------

void TSWFDataBlock::SetBorrowed(const uint8_t* data, int32_t size) {
    Clear();
    if (data && size > 0) {
        FBorrowed = data;
        FSize = size;
    }
}

void TSWFDataBlock::SetOwned(std::vector<uint8_t> bytes) {
    if (int64_t(bytes.size()) > kMaxSWFDataSize)
        throw EWriteError("SWF data block too large: " + std::to_string(bytes.size()) + " bytes");
    Clear();
    FOwned = std::move(bytes);
    FSize = int32_t(FOwned.size());
    FOwnsData = true;
}

void TSWFDataBlock::CopyFrom(const TSWFDataBlock& source) {
    if (&source == this) return;
    if (source.Size() > 0)
        SetOwned(std::vector<uint8_t>(source.Data(), source.Data() + source.Size()));
    else
        Clear();
}

void TSWFDataBlock::Clear() {
    FBorrowed = nullptr;
    FOwned.clear();
    FOwned.shrink_to_fit();
    FSize = 0;
    FOwnsData = false;
}

// --- TSWFDataObject, TSWFImageTag ---------------------------------------------

void TSWFDataObject::Assign(const TBasedSWFObject& source) {
    const auto& src = SourceAs<TSWFDataObject>(source);
    TSWFObject::Assign(src);
    CopyBlock(FData, FOnDataWrite, src.FData, src.FOnDataWrite);
}

void TSWFDataObject::WriteDataBlock(TBitsEngine& engine) {
    WriteBlock(*this, engine, FData, FOnDataWrite);
}

void TSWFImageTag::Assign(const TBasedSWFObject& source) {
    const auto& src = SourceAs<TSWFImageTag>(source);
    TSWFDataObject::Assign(src);
    FCharacterID = src.FCharacterID;
}

// --- DefineBits, DefineBitsJPEG2 ---------------------------------------------

void TSWFDefineBits::WriteBody(TBitsEngine& engine) {
    engine.WriteWord(CharacterID());
    engine.Stream().WriteBuffer(kSOI, 2);
    WriteDataBlock(engine);
    engine.Stream().WriteBuffer(kEOI, 2);
}

// The image bytes follow the first start-of-image marker found at an even
// offset after the character ID (words before it, such as a leading
// end/start marker pair some writers add, are skipped) and run to the last
// two bytes of the body, which are taken as the end marker unchecked.
void TSWFDefineBits::ReadBody(TBitsEngine& engine) {
    ReadBodyInBounds(*this, engine, [this](TBitsEngine& body) {
        RequireBodyBytes(*this, body, 2, "character ID");
        const uint16_t id = body.ReadWord();
        for (;;) {
            if (body.Remaining() < 2)
                throw EReadError("Body of SWF tag " + std::to_string(TagID()) +
                                 " has no JPEG start-of-image marker");
            if (body.ReadWord() == kSOIWord) break;
        }
        // The last two bytes (or what is left of them) are the end marker.
        std::vector<uint8_t> data =
            ReadBlock(*this, body, std::max<int64_t>(0, body.Remaining() - 2), "image data");
        SetCharacterID(id);
        SetData(std::move(data));
        SetOnDataWrite(nullptr);
    });
}

// --- DefineBitsJPEG3 ---------------------------------------------------------

void TSWFDefineBitsJPEG3::Assign(const TBasedSWFObject& source) {
    const auto& src = SourceAs<TSWFDefineBitsJPEG3>(source);
    TSWFDefineBitsJPEG2::Assign(src);
    CopyBlock(FAlphaData, FOnAlphaDataWrite, src.FAlphaData, src.FOnAlphaDataWrite);
}

// The offset is filled in once the image part is written: the bytes from
// just after the offset field to the end of the end marker.
void TSWFDefineBitsJPEG3::WriteBody(TBitsEngine& engine) {
    TStream& stream = engine.Stream();
    engine.WriteWord(CharacterID());
    const int64_t offsetPos = stream.Position();
    engine.WriteDWord(0);
    stream.WriteBuffer(kSOI, 2);
    WriteDataBlock(engine);
    stream.WriteBuffer(kEOI, 2);
    const int64_t end = stream.Position();
    const int64_t offset = end - (offsetPos + 4);
    if (offset > int64_t(UINT32_MAX))
        throw EWriteError("JPEG data too large for DefineBitsJPEG3: " + std::to_string(offset) +
                          " bytes");
    stream.SetPosition(offsetPos);
    engine.WriteDWord(uint32_t(offset));
    stream.SetPosition(end);
    WriteBlock(*this, engine, FAlphaData, FOnAlphaDataWrite);
}

// The image part is the offset's bytes: marker, offset - 4 image bytes,
// marker (markers skipped unchecked). An offset beyond the body is kept to
// the body; the rest of the body is the alpha data.
void TSWFDefineBitsJPEG3::ReadBody(TBitsEngine& engine) {
    ReadBodyInBounds(*this, engine, [this](TBitsEngine& body) {
        RequireBodyBytes(*this, body, 6, "character ID and alpha-data offset");
        const uint16_t id = body.ReadWord();
        const int64_t offset = body.ClampToRemaining(body.ReadDWord());
        if (offset < 4)
            throw EReadError("SWF tag " + std::to_string(TagID()) + " has an image part of " +
                             std::to_string(offset) + " bytes, too short for its JPEG markers");
        body.ReadBytes(2);
        std::vector<uint8_t> data = ReadBlock(*this, body, offset - 4, "image data");
        body.ReadBytes(2);
        std::vector<uint8_t> alpha = ReadBlock(*this, body, body.Remaining(), "alpha data");
        SetCharacterID(id);
        SetData(std::move(data));
        SetOnDataWrite(nullptr);
        FAlphaData.SetOwned(std::move(alpha));
        FOnAlphaDataWrite = nullptr;
    });
}

// --- DefineBitsLossless, DefineBitsLossless2 ---------------------------------

void TSWFDefineBitsLossless::Assign(const TBasedSWFObject& source) {
    const auto& src = SourceAs<TSWFDefineBitsLossless>(source);
    TSWFImageTag::Assign(src);
    FColorTableSize = src.FColorTableSize;
    FBitmapFormat = src.FBitmapFormat;
    FHeight = src.FHeight;
    FWidth = src.FWidth;
}

void TSWFDefineBitsLossless::WriteBody(TBitsEngine& engine) {
    engine.WriteWord(CharacterID());
    engine.WriteByte(FBitmapFormat);
    engine.WriteWord(FWidth);
    engine.WriteWord(FHeight);
    if (FBitmapFormat == kSWFBitmapIndexed) engine.WriteByte(FColorTableSize);
    WriteDataBlock(engine);
}

// The payload is kept compressed, as it is.
void TSWFDefineBitsLossless::ReadBody(TBitsEngine& engine) {
    ReadBodyInBounds(*this, engine, [this](TBitsEngine& body) {
        RequireBodyBytes(*this, body, 7, "bitmap header");
        const uint16_t id = body.ReadWord();
        const uint8_t format = body.ReadByte();
        const uint16_t width = body.ReadWord();
        const uint16_t height = body.ReadWord();
        uint8_t tableSize = FColorTableSize;
        if (format == kSWFBitmapIndexed) {
            RequireBodyBytes(*this, body, 1, "colour-table size");
            tableSize = body.ReadByte();
        }
        std::vector<uint8_t> data = ReadBlock(*this, body, body.Remaining(), "bitmap data");
        SetCharacterID(id);
        FBitmapFormat = format;
        FWidth = width;
        FHeight = height;
        FColorTableSize = tableSize;
        SetData(std::move(data));
        SetOnDataWrite(nullptr);
    });
}

}  // namespace qv
