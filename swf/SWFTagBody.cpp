/*
 * Confines a tag parser to the bytes of one tag body and checks fixed fields against them.
 * ReadBodyInBounds takes the outer engine, hands parse an engine bounded by the body, and then
 * moves the outer stream to the end of the body. RequireBodyBytes checks a body engine before it
 * reads fixed fields.
 */
#include "swf/SWFTagBody.h"

#include <string>
#include <vector>

#include "platform/Exceptions.h"
#include "platform/Stream.h"

namespace qv {

void ReadBodyInBounds(const TSWFObject& tag, TBitsEngine& engine,
                      const std::function<void(TBitsEngine& body)>& parse) {
    TStream& stream = engine.Stream();
    // Pending bits from an earlier field are dropped, so the body starts on a byte boundary.
    engine.FlushBits(false);
    const int64_t length = engine.ClampToRemaining(tag.BodySize());
    const int64_t start = stream.Position();
    if (length == engine.Remaining()) {
        // The stream ends with the body (as when the body was read into
        // memory first): parse in place.
        parse(engine);
        engine.FlushBits(false);
    } else {
        // The copy ends where the body ends, so any read past it raises EReadError in the inner
        // engine, whose unit names the tag.
        const std::vector<uint8_t> bytes = engine.ReadBytes(size_t(length));
        TBytesStream view(bytes.data(), int64_t(bytes.size()));
        TBitsEngine body(view, "body of SWF tag " + std::to_string(tag.TagID()));
        parse(body);
    }
    stream.SetPosition(start + length);
}

void RequireBodyBytes(const TSWFObject& tag, const TBitsEngine& body, int64_t count,
                      const char* what) {
    const int64_t left = body.Remaining();
    if (left < count)
        throw EReadError("Body of SWF tag " + std::to_string(tag.TagID()) + " ends before its " +
                         what + ": " + std::to_string(left) + " of " + std::to_string(count) +
                         " bytes left");
}

void WriteNullTerminated(TBitsEngine& engine, const std::string& text) {
    // With no 0 byte, find gives npos and the whole text is written.
    engine.WriteString(text.substr(0, text.find('\0')), true, false);
}

}  // namespace qv
