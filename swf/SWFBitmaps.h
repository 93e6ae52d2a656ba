// Bitmap tags: JPEG images (DefineBits, DefineBitsJPEG2, DefineBitsJPEG3)
// and lossless images (DefineBitsLossless, DefineBitsLossless2). The tags
// write headers and markers around image bytes that the caller supplies,
// as a block in memory or through a write event; they never compress or
// convert pixels.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "swf/SWFObject.h"
#include "swf/SWFTools.h"

namespace qv {

// Called in place of writing a data block: writes the bytes into the
// engine's stream (the tag's body) at the point where they belong.
using TSWFDataWriteEvent = std::function<void(TSWFObject& sender, TBitsEngine& engine)>;

// Largest data block a tag holds (the size is a signed 32-bit count).
constexpr int64_t kMaxSWFDataSize = INT32_MAX;

// One block of bytes: borrowed from the caller (who keeps it alive while
// the tag uses it) or owned by the tag.
class TSWFDataBlock {
public:
    const uint8_t* Data() const {
        return FSize > 0 ? (FOwnsData ? FOwned.data() : FBorrowed) : nullptr;
    }
    int32_t Size() const { return FSize; }
    bool OwnsData() const { return FOwnsData; }

    // A null pointer or a size of 0 or less leaves the block empty.
    void SetBorrowed(const uint8_t* data, int32_t size);
    // Raises EWriteError beyond kMaxSWFDataSize.
    void SetOwned(std::vector<uint8_t> bytes);
    // An owned copy of source's bytes (empty when source is).
    void CopyFrom(const TSWFDataBlock& source);
    void Clear();

private:
    const uint8_t* FBorrowed = nullptr;
    std::vector<uint8_t> FOwned;
    int32_t FSize = 0;
    bool FOwnsData = false;
};

// A tag that carries one block of bytes.
class TSWFDataObject : public TSWFObject {
public:
    // With the event assigned only the event is copied; otherwise the
    // source's bytes are copied into a block of this tag's own.
    void Assign(const TBasedSWFObject& source) override;

    const uint8_t* Data() const { return FData.Data(); }
    int32_t DataSize() const { return FData.Size(); }
    bool OwnsData() const { return FData.OwnsData(); }
    // Borrowed bytes: the caller keeps them alive while the tag is used.
    void SetData(const uint8_t* data, int32_t size) { FData.SetBorrowed(data, size); }
    // Bytes the tag owns.
    void SetData(std::vector<uint8_t> bytes) { FData.SetOwned(std::move(bytes)); }

    const TSWFDataWriteEvent& OnDataWrite() const { return FOnDataWrite; }
    void SetOnDataWrite(TSWFDataWriteEvent value) { FOnDataWrite = std::move(value); }

protected:
    using TSWFObject::TSWFObject;
    // The image bytes: the event when assigned, else the block.
    void WriteDataBlock(TBitsEngine& engine);

private:
    TSWFDataBlock FData;
    TSWFDataWriteEvent FOnDataWrite;
};

// A data tag that defines a character.
class TSWFImageTag : public TSWFDataObject {
public:
    void Assign(const TBasedSWFObject& source) override;

    uint16_t CharacterID() const { return FCharacterID; }
    void SetCharacterID(uint16_t value) { FCharacterID = value; }

protected:
    using TSWFDataObject::TSWFDataObject;

private:
    uint16_t FCharacterID = 0;
};

// DefineBits (code 6) and, with the same body, DefineBitsJPEG2 (21):
//   CharacterID  UI16
//   0xFF 0xD8    start-of-image marker
//   image bytes  the data block or the event's bytes, as they are
//   0xFF 0xD9    end-of-image marker
class TSWFDefineBits : public TSWFImageTag {
public:
    TSWFDefineBits() : TSWFImageTag(tagDefineBits) {}
    void ReadBody(TBitsEngine& engine) override;
    void WriteBody(TBitsEngine& engine) override;

protected:
    using TSWFImageTag::TSWFImageTag;
};

class TSWFDefineBitsJPEG2 : public TSWFDefineBits {
public:
    TSWFDefineBitsJPEG2() : TSWFDefineBits(tagDefineBitsJPEG2) {}
    uint8_t MinVersion() const override { return 2; }

protected:
    using TSWFDefineBits::TSWFDefineBits;
};

// DefineBitsJPEG3 (code 35):
//   CharacterID      UI16
//   AlphaDataOffset  UI32: bytes of the image part (image bytes + 4)
//   0xFF 0xD8, image bytes, 0xFF 0xD9
//   alpha bytes      one zlib stream of one alpha byte per pixel, supplied
//                    already compressed (block or event)
class TSWFDefineBitsJPEG3 : public TSWFDefineBitsJPEG2 {
public:
    TSWFDefineBitsJPEG3() : TSWFDefineBitsJPEG2(tagDefineBitsJPEG3) {}
    void Assign(const TBasedSWFObject& source) override;
    uint8_t MinVersion() const override { return 3; }
    void ReadBody(TBitsEngine& engine) override;
    void WriteBody(TBitsEngine& engine) override;

    const uint8_t* AlphaData() const { return FAlphaData.Data(); }
    int32_t AlphaDataSize() const { return FAlphaData.Size(); }
    bool OwnsAlphaData() const { return FAlphaData.OwnsData(); }
    void SetAlphaData(const uint8_t* data, int32_t size) { FAlphaData.SetBorrowed(data, size); }
    void SetAlphaData(std::vector<uint8_t> bytes) { FAlphaData.SetOwned(std::move(bytes)); }

    const TSWFDataWriteEvent& OnAlphaDataWrite() const { return FOnAlphaDataWrite; }
    void SetOnAlphaDataWrite(TSWFDataWriteEvent value) { FOnAlphaDataWrite = std::move(value); }

private:
    TSWFDataBlock FAlphaData;
    TSWFDataWriteEvent FOnAlphaDataWrite;
};

// DefineBitsLossless (code 20) and DefineBitsLossless2 (36), always with
// the long tag header:
//   CharacterID     UI16
//   BitmapFormat    UI8: 3 indexed, 4 15-bit, 5 24-bit
//   Width, Height   UI16 each
//   ColorTableSize  UI8, entries - 1; only with format 3
//   payload         one zlib stream of the pixels (block or event), as it is
class TSWFDefineBitsLossless : public TSWFImageTag {
public:
    TSWFDefineBitsLossless() : TSWFImageTag(tagDefineBitsLossless) {}
    void Assign(const TBasedSWFObject& source) override;
    uint8_t MinVersion() const override { return 2; }
    void ReadBody(TBitsEngine& engine) override;
    void WriteBody(TBitsEngine& engine) override;

    uint8_t ColorTableSize() const { return FColorTableSize; }
    uint8_t BitmapFormat() const { return FBitmapFormat; }
    uint16_t Height() const { return FHeight; }
    uint16_t Width() const { return FWidth; }
    void SetColorTableSize(uint8_t value) { FColorTableSize = value; }
    void SetBitmapFormat(uint8_t value) { FBitmapFormat = value; }
    void SetHeight(uint16_t value) { FHeight = value; }
    void SetWidth(uint16_t value) { FWidth = value; }

protected:
    using TSWFImageTag::TSWFImageTag;

private:
    uint8_t FColorTableSize = 0;
    uint8_t FBitmapFormat = 0;
    uint16_t FHeight = 0;
    uint16_t FWidth = 0;
};

class TSWFDefineBitsLossless2 : public TSWFDefineBitsLossless {
public:
    TSWFDefineBitsLossless2() : TSWFDefineBitsLossless(tagDefineBitsLossless2) {}
    uint8_t MinVersion() const override { return 3; }
};

// BitmapFormat values of the lossless tags.
constexpr uint8_t kSWFBitmapIndexed = 3;
constexpr uint8_t kSWFBitmap15 = 4;
constexpr uint8_t kSWFBitmap24 = 5;

}  // namespace qv
