// Roots of every SWF tag class and the tag record header.
//
// Tag record header (little-endian 16-bit word): tag code in the upper 10
// bits, body length in the lower 6. A length field of 63 means the long
// form: a 32-bit length follows. The short form is used for bodies of 0 to
// 62 bytes, except for the codes that always take the long form
// (DefineBitsLossless 20, DefineBitsLossless2 36, DefineVideoStream 60).
#pragma once

#include <cstdint>
#include <string>
#include <typeinfo>

#include "platform/Exceptions.h"
#include "platform/Stream.h"
#include "swf/SWFTools.h"

namespace qv {

// Tag codes of the SWF file format.
enum TSWFTagCode : uint16_t {
    tagEnd = 0,
    tagShowFrame = 1,
    tagDefineShape = 2,
    tagRemoveObject = 5,
    tagDefineBits = 6,
    tagSetBackgroundColor = 9,
    tagDoAction = 12,
    tagDefineSound = 14,
    tagStartSound = 15,
    tagSoundStreamHead = 18,
    tagSoundStreamBlock = 19,
    tagDefineBitsLossless = 20,
    tagDefineBitsJPEG2 = 21,
    tagDefineShape2 = 22,
    tagProtect = 24,
    tagPlaceObject2 = 26,
    tagRemoveObject2 = 28,
    tagDefineShape3 = 32,
    tagDefineBitsJPEG3 = 35,
    tagDefineBitsLossless2 = 36,
    tagDefineSprite = 39,
    tagFrameLabel = 43,
    tagSoundStreamHead2 = 45,
    tagDoInitAction = 59,
    tagDefineVideoStream = 60,
    tagVideoFrame = 61,
};

// Highest code the 10-bit field of the header can hold.
constexpr uint16_t kMaxSWFTagCode = 1023;
// Bodies of this length and more take the long header.
constexpr uint32_t kSWFShortTagLimit = 63;

// True for the codes that take the long header whatever their length.
bool SWFTagAlwaysLong(uint16_t tagID);

// Writes the 2- or 6-byte header of a tag with the given body length.
void WriteTagHeader(TStream& dest, uint16_t tagID, uint32_t length);

struct TSWFTagHeader {
    uint16_t TagID = 0;
    uint32_t Length = 0;     // body length
    uint8_t HeaderSize = 0;  // 2 or 6
};

// Reads a tag header at the engine's position.
TSWFTagHeader ReadTagHeader(TBitsEngine& engine);

// Frames a body that already lies in a stream: length `size`, or the body
// stream's size when size is 0; the bytes are copied from the body stream's
// current position.
void WriteTagFromStream(TStream& dest, uint16_t tagID, TStream& body, int64_t size);

// What ObjectKind answers: a plain tag or one of the movie's own objects.
inline constexpr uint8_t okPlainTag = 0;
inline constexpr uint8_t okMovieObject = 1;

// Root of the plain tags and of the movie's own objects, which one list
// keeps side by side and tells apart by ObjectKind.
class TBasedSWFObject {
public:
    TBasedSWFObject() = default;
    TBasedSWFObject(const TBasedSWFObject&) = delete;
    TBasedSWFObject& operator=(const TBasedSWFObject&) = delete;
    virtual ~TBasedSWFObject() = default;

    virtual void Assign(const TBasedSWFObject& source) = 0;
    // okPlainTag or okMovieObject.
    virtual uint8_t ObjectKind() const = 0;
    // The lowest SWF version that can hold the object as configured.
    virtual uint8_t MinVersion() const { return 1; }
    virtual void WriteToStream(TBitsEngine& engine) = 0;

protected:
    // The source of an Assign as the class T; a source of another class
    // raises qv::Exception naming both.
    template <class T>
    const T& SourceAs(const TBasedSWFObject& source) const {
        const auto* p = dynamic_cast<const T*>(&source);
        if (!p)
            throw Exception(std::string("Cannot assign ") + typeid(source).name() + " to " +
                            typeid(*this).name());
        return *p;
    }
};

// Root of every tag class. A subclass writes (and reads) only its body;
// WriteToStream measures the body and puts the header in front of it.
class TSWFObject : public TBasedSWFObject {
public:
    TSWFObject() = default;
    explicit TSWFObject(uint16_t tagID) : FTagID(tagID) {}

    // Copies BodySize (not TagID); subclasses call it, then copy their own.
    void Assign(const TBasedSWFObject& source) override;
    uint8_t ObjectKind() const override { return okPlainTag; }
    // Writes the header and the body that WriteBody produces.
    void WriteToStream(TBitsEngine& engine) override;
    // The body at the engine's position; BodySize is set beforehand and
    // the engine ends at the end of the body.
    virtual void ReadBody(TBitsEngine& engine);
    virtual void WriteBody(TBitsEngine& engine);

    uint32_t BodySize() const { return FBodySize; }
    void SetBodySize(uint32_t value) { FBodySize = value; }
    uint16_t TagID() const { return FTagID; }
    void SetTagID(uint16_t value) { FTagID = value; }

    // Reads a whole tag at the engine's position: the header (whose code
    // becomes TagID), then the body. The length is checked against the
    // bytes left before anything is taken.
    void ReadFromStream(TBitsEngine& engine);
    // Parses a body held in memory inside a reader bounded to its length,
    // so ReadBody can never run past it: a body too short for its fields
    // raises EReadError.
    void ReadBodyFromBytes(const uint8_t* data, size_t size);

private:
    uint32_t FBodySize = 0;
    uint16_t FTagID = 0;
};

// End (code 0): empty body; the last tag of a file or sprite.
class TSWFEnd : public TSWFObject {
public:
    TSWFEnd() : TSWFObject(tagEnd) {}
    void Assign(const TBasedSWFObject& source) override;
};

// ShowFrame (code 1): empty body; shows the frame built so far.
class TSWFShowFrame : public TSWFObject {
public:
    TSWFShowFrame() : TSWFObject(tagShowFrame) {}
    void Assign(const TBasedSWFObject& source) override;
};

}  // namespace qv
