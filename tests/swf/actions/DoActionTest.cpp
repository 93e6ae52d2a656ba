/*
 * Checks the DoAction and DoInitAction tags: the bytes they write, the SWF version their actions
 * need, reading back raw or parsed, copying by Assign, and how malformed bodies raise an error or
 * are completed. Each tag is either built in code or read with ReadTag, then compared against
 * TagBytes output, whose first two bytes are the short tag header holding code and length.
 */
#include <gtest/gtest.h>

#include "platform/Exceptions.h"
#include "swf/actions/SWFActionBranches.h"
#include "swf/actions/SWFActionPush.h"
#include "swf/actions/SWFActionsBasic.h"
#include "swf/actions/SWFDoAction.h"
#include "ActionTestUtil.h"

using namespace qv;
using namespace qv::test;

TEST(DoAction, Bytes) {
    TSWFDoAction empty;
    // The header 0x01, 0x03 is code 12 with length 1; the single body byte is the list's end
    // marker.
    EXPECT_EQ(TagBytes(empty), Bytes({0x01, 0x03, 0x00}));
    EXPECT_EQ(empty.MinVersion(), 3);
    EXPECT_TRUE(empty.OwnsActions());

    TSWFDoAction stop;
    stop.Actions().Add<TSWFActionStop>();
    EXPECT_EQ(TagBytes(stop), Bytes({0x02, 0x03, 0x07, 0x00}));
    stop.Actions().Add<TSWFActionPush>().AddValue(0.5);
    // A Push holding a double raises the tag's needed version from 3 to 5.
    EXPECT_EQ(stop.MinVersion(), 5);

    TSWFDoInitAction init;
    init.SetSpriteID(5);
    init.Actions().Add<TSWFActionStop>();
    // Header 0x0EC4 is code 59 with length 4: two bytes of sprite ID, then Stop and the end byte.
    EXPECT_EQ(TagBytes(init), Bytes({0xC4, 0x0E, 0x05, 0x00, 0x07, 0x00}));
    EXPECT_EQ(init.MinVersion(), 6);

    TSWFActionList mine;
    mine.Add<TSWFActionPlay>();
    // Built over a caller's list, the tag does not own it, yet it still writes that list's Play
    // action.
    TSWFDoAction over(mine);
    EXPECT_FALSE(over.OwnsActions());
    EXPECT_EQ(TagBytes(over), Bytes({0x02, 0x03, 0x06, 0x00}));
}

// Read raw or parsed, written again: the same bytes; a copy too.
TEST(DoAction, RoundTrip) {
    const Bytes tags[] = {
        {0x01, 0x03, 0x00},
        {0x0E, 0x03, 0x96, 0x03, 0x00, 0x00, 'n', 0x00, 0x07, 0x1C, 0x99, 0x02, 0x00, 0xF3, 0xFF, 0x00},
        {0xC8, 0x0E, 0x02, 0x00, 0x81, 0x02, 0x00, 0x03, 0x00, 0x00},
        {0x12, 0x03, 0x96, 0x09, 0x00, 0x06, 0x99, 0x99, 0xB9, 0x3F, 0x9A, 0x99, 0x99, 0x99, 0x9D, 0x02,
         0x00, 0x00, 0x00, 0x00},
    };
    for (const Bytes& bytes : tags) {
        for (bool parse : {false, true}) {
            // In these short headers the second byte is 0x03 for DoAction and 0x0E for
            // DoInitAction.
            const bool init = bytes[1] == 0x0E;
            std::unique_ptr<TSWFDoAction> tag =
                init ? std::make_unique<TSWFDoInitAction>() : std::make_unique<TSWFDoAction>();
            tag->SetParseActions(parse);
            ReadTag(*tag, bytes);
            EXPECT_EQ(TagBytes(*tag), bytes) << "parse " << parse;
            // Unparsed, a body holding more than its end byte (and sprite ID) is kept as one raw
            // byte-code action.
            if (!parse && bytes.size() > 3 + (init ? 2 : 0)) {
                ASSERT_EQ(tag->Actions().Count(), 1u);
                EXPECT_EQ(tag->Actions()[0].ActionCode(), actByteCode);
            }
            std::unique_ptr<TSWFDoAction> copy =
                init ? std::make_unique<TSWFDoInitAction>() : std::make_unique<TSWFDoAction>();
            // The Stop added first shows that Assign replaces the copy's actions instead of
            // appending to them.
            copy->Actions().Add<TSWFActionStop>();
            copy->Assign(*tag);
            EXPECT_EQ(TagBytes(*copy), bytes) << "parse " << parse;
        }
    }
}

TEST(DoAction, ParsedActions) {
    TSWFDoAction tag;
    tag.SetParseActions(true);
    ReadTag(tag, {0x07, 0x03, 0x81, 0x02, 0x00, 0x01, 0x00, 0x06, 0x00});
    ASSERT_EQ(tag.Actions().Count(), 2u);
    EXPECT_EQ(dynamic_cast<TSWFActionGotoFrame&>(tag.Actions()[0]).Frame(), 1);
    EXPECT_EQ(tag.Actions()[1].ActionCode(), actPlay);
}

TEST(DoAction, LyingBodiesRaiseOrStop) {
    // An action claiming more than the body holds.
    TSWFDoAction tag;
    tag.SetParseActions(true);
    // The body is only 4 bytes, yet the Push declares 9 bytes of data.
    ExpectRaises<EReadError>("claims", [&] { ReadTag(tag, {0x04, 0x03, 0x96, 0x09, 0x00, 0x00}); },
                             "claims 9 bytes");
    // A DoInitAction too short for its sprite ID.
    TSWFDoInitAction init;
    ExpectRaises<EReadError>("sprite", [&] { ReadTag(init, {0xC1, 0x0E, 0x05}); }, "sprite ID");
    // A body without its end byte keeps all its bytes raw.
    TSWFDoAction raw;
    ReadTag(raw, {0x02, 0x03, 0x07, 0x06});
    // Writing appends the missing end byte, so the length grows from 2 to 3.
    EXPECT_EQ(TagBytes(raw), Bytes({0x03, 0x03, 0x07, 0x06, 0x00}));
    // An empty body reads as an empty list.
    TSWFDoAction none;
    none.SetParseActions(true);
    ReadTag(none, {0x00, 0x03});
    EXPECT_TRUE(none.Actions().Empty());
}
