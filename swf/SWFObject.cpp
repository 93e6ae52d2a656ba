/*
 * Frames SWF tags: builds and parses the 2- or 6-byte record header, and gives every tag class one
 * write path and one read path around its body. WriteToStream has the subclass write its body into
 * memory, measures it, then emits the header followed by the bytes. ReadFromStream takes the
 * header, checks its length against the bytes left, copies the body out and hands it to
 * ReadBodyFromBytes, which sets BodySize and lets ReadBody parse inside a reader bounded to that
 * copy. Subclasses supply only ReadBody and WriteBody; End and ShowFrame keep the empty defaults.
 */
#include "swf/SWFObject.h"

#include <string>

#include "platform/Stream.h"

namespace qv {

bool SWFTagAlwaysLong(uint16_t tagID) {
    return tagID == tagDefineBitsLossless || tagID == tagDefineBitsLossless2 ||
           tagID == tagDefineVideoStream;
}

// Short form: code * 64 + length (2 bytes). Long form: code * 64 + 63,
// then the length as a 32-bit value (6 bytes).
void WriteTagHeader(TStream& dest, uint16_t tagID, uint32_t length) {
    // The code sits above a 6-bit length field, so 1024 * 64 = 65536 would no longer fit the
    // 16-bit word, while 1023 * 64 + 63 = 65535 still does.
    if (tagID > kMaxSWFTagCode)
        throw EWriteError("SWF tag code " + std::to_string(tagID) + " does not fit the tag header");
    // For example tag 9 with a 3-byte body is short: word 9 * 64 + 3 = 579, written as bytes 0x43,
    // 0x02. Tag 20 with the same 3 bytes is long: word 20 * 64 + 63, then the length in four
    // bytes.
    const bool isLong = length >= kSWFShortTagLimit || SWFTagAlwaysLong(tagID);
    const uint16_t word = uint16_t(tagID * 64 + (isLong ? kSWFShortTagLimit : length));
    // Little-endian: the word's low byte first, then the length from its lowest byte up; the short
    // form writes only the first two bytes of the array.
    uint8_t b[6] = {uint8_t(word), uint8_t(word >> 8), uint8_t(length), uint8_t(length >> 8),
                    uint8_t(length >> 16), uint8_t(length >> 24)};
    dest.WriteBuffer(b, isLong ? 6 : 2);
}

TSWFTagHeader ReadTagHeader(TBitsEngine& engine) {
    TSWFTagHeader h;
    const uint16_t word = engine.ReadWord();
    h.TagID = uint16_t(word >> 6);
    // The low 6 bits; a value of 63 marks the long form.
    h.Length = word & 0x3F;
    h.HeaderSize = 2;
    if (h.Length == kSWFShortTagLimit) {
        // A long header is accepted whatever its 32-bit length, including lengths under 63.
        h.Length = engine.ReadDWord();
        h.HeaderSize = 6;
    }
    return h;
}

void WriteTagFromStream(TStream& dest, uint16_t tagID, TStream& body, int64_t size) {
    // A size of 0 means the body stream's whole size, so a caller cannot ask for an explicitly
    // empty body from a non-empty stream.
    const int64_t length = size != 0 ? size : body.Size();
    if (length < 0 || length > int64_t(UINT32_MAX))
        throw EWriteError("SWF tag body length out of range: " + std::to_string(length));
    WriteTagHeader(dest, tagID, uint32_t(length));
    // With a zero length only the header is written and no copy is made.
    if (length > 0) dest.CopyFrom(body, length);
}

// --- TSWFObject ------------------------------------------------------------

void TSWFObject::Assign(const TBasedSWFObject& source) {
    // The tag code stays the target's own, set by its constructor.
    FBodySize = SourceAs<TSWFObject>(source).FBodySize;
}

// Empty defaults: a tag without an override, such as End or ShowFrame, reads and writes no body.
void TSWFObject::ReadBody(TBitsEngine&) {}

void TSWFObject::WriteBody(TBitsEngine&) {}

// The body goes to a temporary stream first so that its length is known
// before the header. The header is written straight to the engine's stream
// (not through its bit buffer); callers are on a byte boundary.
void TSWFObject::WriteToStream(TBitsEngine& engine) {
    TMemoryStream body;
    {
        TBitsEngine bodyEngine(body);
        WriteBody(bodyEngine);
        // Pending bits are flushed into the memory stream before its size is taken; the inner
        // scope ends the body engine before the body is measured.
        bodyEngine.FlushBits(true);
    }
    if (body.Size() > int64_t(UINT32_MAX))
        throw EWriteError("SWF tag body too long: " + std::to_string(body.Size()) + " bytes");
    // BodySize is refreshed on every write, so it always matches the last body emitted.
    FBodySize = uint32_t(body.Size());
    WriteTagHeader(engine.Stream(), FTagID, FBodySize);
    if (FBodySize > 0) engine.Stream().WriteBuffer(body.Memory(), FBodySize);
}

void TSWFObject::ReadFromStream(TBitsEngine& engine) {
    const TSWFTagHeader h = ReadTagHeader(engine);
    // Checked before ReadBytes, so a corrupt length raises a message naming the tag instead of
    // reading past the data.
    if (int64_t(h.Length) > engine.Remaining())
        throw EReadError("SWF tag " + std::to_string(h.TagID) + " claims " +
                         std::to_string(h.Length) + " bytes but only " +
                         std::to_string(engine.Remaining()) + " are left");
    const std::vector<uint8_t> body = engine.ReadBytes(h.Length);
    // The header's code replaces whatever the constructor set.
    FTagID = h.TagID;
    ReadBodyFromBytes(body.data(), body.size());
}

void TSWFObject::ReadBodyFromBytes(const uint8_t* data, size_t size) {
    if (size > UINT32_MAX) throw EReadError("SWF tag body too long");
    FBodySize = uint32_t(size);
    TBytesStream stream(data, int64_t(size));
    // The context string names the tag in read errors raised while parsing the body.
    TBitsEngine bodyEngine(stream, "body of SWF tag " + std::to_string(FTagID));
    ReadBody(bodyEngine);
}

// --- End, ShowFrame --------------------------------------------------------

void TSWFEnd::Assign(const TBasedSWFObject& source) {
    TSWFObject::Assign(SourceAs<TSWFEnd>(source));
}

void TSWFShowFrame::Assign(const TBasedSWFObject& source) {
    TSWFObject::Assign(SourceAs<TSWFShowFrame>(source));
}

}  // namespace qv
