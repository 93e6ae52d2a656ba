#include <gtest/gtest.h>

#include <functional>

#include "platform/Exceptions.h"
#include "swf/SWFDisplayList.h"
#include "swf/actions/SWFActionBranches.h"
#include "swf/actions/SWFActionPush.h"
#include "swf/actions/SWFClipActions.h"
#include "ActionTestUtil.h"

using namespace qv;
using namespace qv::test;

namespace {

struct ClipCase {
    const char* name;
    uint8_t version;
    std::function<void(TSWFClipActions&)> fill;
    uint8_t minVersion;
    Bytes bytes;  // the whole tag; empty when a test checks it apart
};

// A sprite 3 placed at depth 1, then the clip actions.
const Bytes kPlaced = {0x82, 0x01, 0x00, 0x03, 0x00};

Bytes Tag(uint8_t length, const Bytes& clip) {
    Bytes b = {uint8_t(length), 0x06};
    b.insert(b.end(), kPlaced.begin(), kPlaced.end());
    b.insert(b.end(), clip.begin(), clip.end());
    return b;
}

std::vector<ClipCase> Cases() {
    return {
        {"enter frame, SWF 5", 5,
         [](TSWFClipActions& c) { c.AddRecord(ceEnterFrame).Add<TSWFActionStop>(); }, 5,
         Tag(0x93, {0x00, 0x00,                     // reserved
                    0b0000001'0, 0x00,              // all flags: enter frame
                    0b0000001'0, 0x00,              // record flags
                    0x02, 0x00, 0x00, 0x00,         // record size
                    0x07, 0x00,                     // Stop, end
                    0x00, 0x00})},                  // end of clip actions
        {"enter frame, SWF 6", 6,
         [](TSWFClipActions& c) { c.AddRecord(ceEnterFrame).Add<TSWFActionStop>(); }, 6,
         Tag(0x99, {0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00,
                    0x00, 0x07, 0x00, 0x00, 0x00, 0x00, 0x00})},
        // SWF 3 is raised to 5 when written: clip actions need it.
        {"version raised to 5", 3,
         [](TSWFClipActions& c) { c.AddRecord(ceLoad | ceUnload); }, 5,
         Tag(0x92, {0x00, 0x00, 0b00000'1'0'1, 0x00, 0x05, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00,
                    0x00, 0x00})},
        // A key code without bit 17 in the flags sets it in the record and
        // in all flags; the key code follows the size.
        {"key press with a key code", 6, [](TSWFClipActions& c) { c.AddRecord(ceKeyDown, 'A'); }, 6,
         Tag(0x99, {0x00, 0x00,
                    0b01000000, 0x00, 0b00000'0'1'0, 0x00,   // all flags
                    0b01000000, 0x00, 0b00000'0'1'0, 0x00,   // record flags
                    0x02, 0x00, 0x00, 0x00, 'A', 0x00,       // size, key, end
                    0x00, 0x00, 0x00, 0x00})},
        {"drag out and construct, two records", 6,
         [](TSWFClipActions& c) {
             c.AddRecord(ceDragOut).Add<TSWFActionPlay>();
             c.AddRecord(ceConstruct);
         },
         6, {}},  // bytes checked below
        // Actions of SWF 7 raise the version the placement needs.
        {"try in a handler", 6,
         [](TSWFClipActions& c) { c.AddRecord(cePress).Add<TSWFActionTry>(); }, 7, {}},
    };
}

Bytes Written(const ClipCase& c, TSWFPlaceObject2& p) {
    p.SetDepth(1);
    p.SetCharacterID(3);
    p.SetSWFVersion(c.version);
    c.fill(p.GetClipActions());
    return TagBytes(p);
}

}  // namespace

TEST(ClipActions, Bytes) {
    for (const ClipCase& c : Cases()) {
        TSWFPlaceObject2 p;
        const Bytes bytes = Written(c, p);
        if (!c.bytes.empty()) {
            EXPECT_EQ(bytes, c.bytes) << c.name;
        }
        EXPECT_EQ(p.MinVersion(), c.minVersion) << c.name;
        EXPECT_GE(p.SWFVersion(), 5) << c.name;
    }
    // Two records: flags of both in all flags, each record framed.
    TSWFPlaceObject2 p;
    const Bytes two = Written(Cases()[4], p);
    const Bytes body(two.begin() + 2, two.end());
    const Bytes expected = {0x82, 0x01, 0x00, 0x03, 0x00, 0x00, 0x00,
                            0x00, 0x00, 0b00000'1'0'1, 0x00,   // all: construct, drag out
                            0x00, 0x00, 0b00000'0'0'1, 0x00,   // drag out
                            0x02, 0x00, 0x00, 0x00, 0x06, 0x00,
                            0x00, 0x00, 0b00000'1'0'0, 0x00,   // construct
                            0x01, 0x00, 0x00, 0x00, 0x00,
                            0x00, 0x00, 0x00, 0x00};
    EXPECT_EQ(body, expected);
    EXPECT_EQ(p.GetClipActions().AllEventFlags(), ceDragOut | ceConstruct);
}

TEST(ClipActions, KeyCodeSetsKeyPress) {
    TSWFClipActions c;
    TSWFClipActionRecord& r = c.AddRecord(ceKeyDown, 0x41);
    EXPECT_EQ(r.EventFlags(), ceKeyDown | ceKeyPress);
    EXPECT_EQ(c.AllEventFlags(), ceKeyDown | ceKeyPress);
    r.SetKeyCode(0);
    EXPECT_EQ(r.EventFlags(), ceKeyDown);
}

// Read with the file's version, parsed or raw, written again: the same
// bytes; a copy by Assign too.
TEST(ClipActions, RoundTripAndAssign) {
    for (const ClipCase& c : Cases()) {
        TSWFPlaceObject2 p;
        const Bytes bytes = Written(c, p);
        for (bool parse : {false, true}) {
            TSWFPlaceObject2 read;
            read.SetSWFVersion(p.SWFVersion());
            read.SetParseActions(parse);
            ReadTag(read, bytes);
            ASSERT_NE(read.ClipActions(), nullptr) << c.name;
            EXPECT_EQ(read.ClipActions()->Count(), p.GetClipActions().Count()) << c.name;
            EXPECT_EQ(read.ClipActions()->AllEventFlags(), p.GetClipActions().AllEventFlags()) << c.name;
            EXPECT_EQ(TagBytes(read), bytes) << c.name << " parse " << parse;
            TSWFPlaceObject2 copy;
            copy.Assign(read);
            EXPECT_EQ(TagBytes(copy), bytes) << c.name << " parse " << parse;
        }
    }
    // Parsed: the record's actions are objects, the key code is kept.
    TSWFPlaceObject2 p;
    p.SetSWFVersion(6);
    p.GetClipActions().AddRecord(ceKeyDown, 'A').Add<TSWFActionStop>();
    TSWFPlaceObject2 read;
    read.SetSWFVersion(6);
    read.SetParseActions(true);
    ReadTag(read, TagBytes(p));
    TSWFClipActionRecord& r = (*read.ClipActions())[0];
    EXPECT_EQ(r.KeyCode(), 'A');
    ASSERT_EQ(r.Count(), 1u);
    EXPECT_EQ(r[0].ActionCode(), actStop);
}

// A handler whose branch points at a label at its very end still gets
// its end action.
TEST(ClipActions, LabelAtTheEndOfAHandler) {
    TSWFPlaceObject2 p;
    p.SetSWFVersion(6);
    TSWFClipActionRecord& r = p.GetClipActions().AddRecord(ceEnterFrame);
    auto& jump = r.Add<TSWFActionJump>();
    r.Add<TSWFActionStop>();
    r.AddLabel(jump.MarkerSlot());
    const Bytes bytes = TagBytes(p);
    const Bytes tail(bytes.end() - 15, bytes.end());
    EXPECT_EQ(tail, Bytes({0x07, 0x00, 0x00, 0x00, 0x99, 0x02, 0x00, 0x01, 0x00, 0x07, 0x00,
                           0x00, 0x00, 0x00, 0x00}));
}

TEST(ClipActions, BadRecordsRaise) {
    const struct {
        const char* name;
        uint8_t version;
        Bytes tag;
        const char* message;
    } rows[] = {
        {"record size beyond the body", 5,
         {0x90, 0x06, 0x82, 0x01, 0x00, 0x03, 0x00, 0x00, 0x00, 0x02, 0x00, 0x02, 0x00, 0x09, 0x00,
          0x00, 0x00, 0x07},
         "Clip action record claims 9 bytes"},
        {"key code missing", 6,
         {0x97, 0x06, 0x82, 0x01, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00,
          0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00},
         "clip action record"},
    };
    for (const auto& r : rows) {
        TSWFPlaceObject2 p;
        p.SetSWFVersion(r.version);
        ExpectRaises<EReadError>(r.name, [&] { ReadTag(p, r.tag); }, r.message);
    }
    // A block cut before its end marker ends with the body.
    TSWFPlaceObject2 cut;
    cut.SetSWFVersion(5);
    ReadTag(cut, {0x91, 0x06, 0x82, 0x01, 0x00, 0x03, 0x00, 0x00, 0x00, 0x02, 0x00, 0x02, 0x00,
                  0x02, 0x00, 0x00, 0x00, 0x07, 0x00});
    EXPECT_EQ(cut.ClipActions()->Count(), 1u);
}
