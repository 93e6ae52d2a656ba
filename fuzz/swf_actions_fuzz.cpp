// libFuzzer target: action lists and the tags that carry them. The first
// byte picks the reader (DoAction, DoInitAction, PlaceObject2 of SWF 5 or
// 6, each parsed into actions or kept raw), the rest is the tag body.
// Reading may fail only with EStreamError, writing what was read only with
// EWriteError (a value the reader takes but no field of the writer holds,
// as a colour transform term of -16384 in 15 bits); what was written must
// read back and write the same bytes again.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/Exceptions.h"
#include "platform/Stream.h"
#include "swf/SWFDisplayList.h"
#include "swf/actions/SWFDoAction.h"

namespace {

std::unique_ptr<qv::TSWFObject> Reader(uint8_t mode) {
    const bool parse = (mode & 1) != 0;
    switch ((mode >> 1) % 4) {
    case 0: {
        auto t = std::make_unique<qv::TSWFDoAction>();
        t->SetParseActions(parse);
        return t;
    }
    case 1: {
        auto t = std::make_unique<qv::TSWFDoInitAction>();
        t->SetParseActions(parse);
        return t;
    }
    default: {
        auto t = std::make_unique<qv::TSWFPlaceObject2>();
        t->SetParseActions(parse);
        t->SetSWFVersion((mode >> 1) % 4 == 2 ? 5 : 6);
        return t;
    }
    }
}

std::vector<uint8_t> Body(qv::TSWFObject& tag) {
    qv::TMemoryStream s;
    qv::TBitsEngine e(s);
    tag.WriteBody(e);
    e.FlushBits(true);
    return s.Bytes();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t mode = data[0];
    std::unique_ptr<qv::TSWFObject> tag = Reader(mode);
    try {
        tag->ReadBodyFromBytes(data + 1, size - 1);
    } catch (const qv::EStreamError&) {
        return 0;
    }
    std::vector<uint8_t> first;
    try {
        first = Body(*tag);
    } catch (const qv::EWriteError&) {
        return 0;
    }
    std::unique_ptr<qv::TSWFObject> again = Reader(mode);
    // Writing raises a placement's version to what its actions need, and
    // the event flags widen with it: read them back at that version.
    if (auto* place = dynamic_cast<qv::TSWFPlaceObject2*>(tag.get()))
        static_cast<qv::TSWFPlaceObject2&>(*again).SetSWFVersion(place->SWFVersion());
    again->ReadBodyFromBytes(first.data(), first.size());
    if (Body(*again) != first) __builtin_trap();
    return 0;
}
