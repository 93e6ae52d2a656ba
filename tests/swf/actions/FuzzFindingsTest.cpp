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

// A clip-action record of a SWF 5 placement holding an action of SWF 7
// (ImplementsOp) and no end byte: writing raises the placement to SWF 7,
// whose event flags are 4 bytes wide, and adds the end byte; read back at
// that version the bytes are the same.
TEST(ActionFuzzFindings, ClipActionOfALaterVersion) {
    const Bytes body = {0x82, 0x01, 0x00, 0x03, 0x00, 0x00, 0x00, 0x02, 0x00, 0x02, 0x00, 0x02,
                        0x00, 0x00, 0x00, 0x2C, 0x07, 0x00, 0x79, 0x00, 0x00, 0x00, 0x00,
                        0x00, 0x00, 0x80};
    TSWFPlaceObject2 p;
    p.SetSWFVersion(5);
    p.SetParseActions(true);
    p.ReadBodyFromBytes(body.data(), body.size());
    ASSERT_EQ(p.ClipActions()->Count(), 2u);
    EXPECT_EQ(p.MinVersion(), 7);
    const Bytes first = TagBytes(p);
    EXPECT_EQ(p.SWFVersion(), 7);
    const Bytes expected = {0xA3, 0x06, 0x82, 0x01, 0x00, 0x03, 0x00, 0x00, 0x00,
                            0x02, 0x00, 0x00, 0x00,                          // all flags
                            0x02, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00,  // record 1
                            0x2C, 0x07, 0x00,
                            0x00, 0x79, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,  // record 2
                            0x00,
                            0x00, 0x00, 0x00, 0x00};
    EXPECT_EQ(first, expected);
    TSWFPlaceObject2 again;
    again.SetSWFVersion(7);
    again.SetParseActions(true);
    ReadTag(again, first);
    EXPECT_EQ(TagBytes(again), first);
}
