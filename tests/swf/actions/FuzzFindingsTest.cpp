// Inputs the action fuzz target (fuzz/swf_actions_fuzz.cpp) found, replayed.
#include <gtest/gtest.h>

#include "platform/Exceptions.h"
#include "swf/SWFDisplayList.h"
#include "ActionTestUtil.h"

using namespace qv;
using namespace qv::test;

// A placement with clip actions whose colour transform holds -16384 in a
// 15-bit field: the reader takes it, the writer has no field for it and
// says so instead of writing a wrong one.
TEST(ActionFuzzFindings, ColourTermTheWriterCannotHold) {
    const Bytes body = {0x8A, 0x01, 0x00, 0xFD, 0xFF, 0xFF, 0xFF, 0xFD, 0xFF, 0xF8, 0x00, 0x02, 0x00,
                        0x00, 0x00, 0x07, 0x00, 0x79, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    TSWFPlaceObject2 p;
    p.SetSWFVersion(5);
    p.SetParseActions(true);
    p.ReadBodyFromBytes(body.data(), body.size());
    ASSERT_NE(p.ClipActions(), nullptr);
    ExpectRaises<EWriteError>("write", [&] { TagBytes(p); }, "CXFORM value out of range");
}
