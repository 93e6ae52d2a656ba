#include <gtest/gtest.h>

#include "platform/Exceptions.h"
#include "swf/actions/SWFActionBranches.h"
#include "swf/actions/SWFActionPush.h"
#include "swf/actions/SWFActionsBasic.h"
#include "swf/actions/SWFDoAction.h"
#include "ActionTestUtil.h"

using namespace qv;
using namespace qv::test;

namespace {

const TSWFOffsetMarker& MarkerAt(const TSWFActionList& list, size_t i) {
    EXPECT_EQ(list[i].ActionCode(), actOffsetMarker) << "item " << i;
    return dynamic_cast<const TSWFOffsetMarker&>(list[i]);
}

}  // namespace

// [label, Push "a", Jump]: the offset counts from the end of the Jump's
// field back to the label.
TEST(ActionList, BackwardJumpThroughLabel) {
    TSWFActionList list;
    list.Add<TSWFActionPush>().AddValue(std::string("a"));
    auto& jump = list.Add<TSWFActionJump>();
    list.InsertLabel(0, jump.MarkerSlot());
    EXPECT_TRUE(jump.Marker().InList());
    const Bytes bytes = ListBytes(list);
    EXPECT_EQ(bytes, Bytes({0x96, 0x03, 0x00, 0x00, 'a', 0x00, 0x99, 0x02, 0x00, 0xF5, 0xFF}));
    EXPECT_TRUE(jump.Marker().Backward());
    // Written twice, the same bytes.
    EXPECT_EQ(ListBytes(list), bytes);
}

TEST(ActionList, ForwardIfThroughLabel) {
    TSWFActionList list;
    auto& branch = list.Add<TSWFActionIf>();
    list.Add<TSWFActionStop>();
    list.Add<TSWFActionPlay>();
    list.AddLabel(branch.MarkerSlot());
    list.Add<TSWFActionNextFrame>();
    EXPECT_EQ(ListBytes(list), Bytes({0x9D, 0x02, 0x00, 0x02, 0x00, 0x07, 0x06, 0x04}));
    EXPECT_FALSE(branch.Marker().Backward());
    // Inside a DoAction, whose body starts at another stream position.
    TSWFDoAction tag(list);
    EXPECT_EQ(TagBytes(tag), Bytes({0x09, 0x03, 0x9D, 0x02, 0x00, 0x02, 0x00, 0x07, 0x06, 0x04, 0x00}));
}

TEST(ActionList, ReadPlacesNumberedLabels) {
    const Bytes bytes = {0x99, 0x02, 0x00, 0x02, 0x00, 0x07, 0x06, 0x9D, 0x02, 0x00, 0xF4, 0xFF};
    TSWFActionList list;
    ReadList(bytes, list);
    // label 2, Jump, Stop, Play, label 1, If
    ASSERT_EQ(list.Count(), 6u);
    EXPECT_EQ(MarkerAt(list, 0).LabelName(), "label 2");
    EXPECT_EQ(list[1].ActionCode(), actJump);
    EXPECT_EQ(MarkerAt(list, 4).LabelName(), "label 1");
    EXPECT_EQ(list[5].ActionCode(), actIf);
    EXPECT_FALSE(MarkerAt(list, 0).Active());
    EXPECT_EQ(dynamic_cast<TSWFActionJump&>(list[1]).MarkerAt(0), &list[4]);
    EXPECT_EQ(dynamic_cast<TSWFActionJump&>(list[5]).MarkerAt(0), &list[0]);
    // The offsets read stay in the branches: written again, the same bytes.
    EXPECT_EQ(ListBytes(list), bytes);
}

TEST(ActionList, OffsetOffABoundaryNamesTheError) {
    const struct {
        const char* name;
        Bytes bytes;
        const char* label;
    } rows[] = {
        {"into a push", {0x99, 0x02, 0x00, 0x01, 0x00, 0x96, 0x01, 0x00, 0x02}, "Error Size offset: 1"},
        {"before the start", {0x99, 0x02, 0x00, 0xF4, 0xFF, 0x07}, "Error Size offset: -12"},
        {"past the end", {0x99, 0x02, 0x00, 0x05, 0x00, 0x07}, "Error Size offset: 5"},
    };
    for (const auto& r : rows) {
        TSWFActionList list;
        ReadList(r.bytes, list);
        auto& jump = dynamic_cast<TSWFActionJump&>(list[0]);
        EXPECT_EQ(jump.Marker().LabelName(), r.label) << r.name;
        EXPECT_FALSE(jump.Marker().InList()) << r.name;
        for (size_t i = 0; i < list.Count(); ++i)
            EXPECT_NE(list[i].ActionCode(), actOffsetMarker) << r.name;
        EXPECT_EQ(ListBytes(list), r.bytes) << r.name;
    }
}

// Try blocks: the try size counts from the end of the Try action, the
// catch size from the end of the try block, the finally size from the end
// of the catch block.
TEST(ActionList, TryBlocksThroughLabels) {
    TSWFActionList list;
    auto& t = list.Add<TSWFActionTry>();
    t.SetCatchBlock(true);
    t.SetFinallyBlock(true);
    t.SetCatchName("e");
    list.Add<TSWFActionStop>();
    list.AddLabel(t.TryMarkerSlot());
    list.Add<TSWFActionPlay>();
    list.Add<TSWFActionPlay>();
    list.AddLabel(t.CatchMarkerSlot());
    list.Add<TSWFActionNextFrame>();
    list.Add<TSWFActionNextFrame>();
    list.Add<TSWFActionNextFrame>();
    list.AddLabel(t.FinallyMarkerSlot());
    list.Add<TSWFActionStop>();
    const Bytes bytes = {0x8F, 0x09, 0x00, 0b00000'0'1'1, 0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 'e', 0x00,
                         0x07, 0x06, 0x06, 0x04, 0x04, 0x04, 0x07};
    EXPECT_EQ(ListBytes(list), bytes);

    TSWFActionList read;
    ReadList(bytes, read);
    ASSERT_EQ(read.Count(), 11u);
    auto& rt = dynamic_cast<TSWFActionTry&>(read[0]);
    EXPECT_EQ(rt.TryMarkerSlot().Peek(), &read[2]);
    EXPECT_EQ(rt.CatchMarkerSlot().Peek(), &read[5]);
    EXPECT_EQ(rt.FinallyMarkerSlot().Peek(), &read[9]);
    EXPECT_EQ(MarkerAt(read, 9).LabelName(), "label 3");
    EXPECT_EQ(ListBytes(read), bytes);

    // A catch held in a register, no finally block: its size writes 0.
    TSWFActionList reg;
    auto& t2 = reg.Add<TSWFActionTry>();
    t2.SetCatchBlock(true);
    t2.SetCatchInRegister(true);
    t2.SetCatchRegister(2);
    reg.Add<TSWFActionThrow>();
    reg.AddLabel(t2.TryMarkerSlot());
    reg.Add<TSWFActionPop>();
    reg.AddLabel(t2.CatchMarkerSlot());
    EXPECT_EQ(ListBytes(reg), Bytes({0x8F, 0x08, 0x00, 0b00000'1'0'1, 0x01, 0x00, 0x01, 0x00,
                                     0x00, 0x00, 0x02, 0x2A, 0x17}));
}

// A function body ends at its label; the code size is computed.
TEST(ActionList, DefineFunction2BodyThroughLabel) {
    TSWFActionList list;
    auto& f = list.Add<TSWFActionDefineFunction2>();
    f.SetFunctionName("f");
    f.SetRegisterCount(2);
    f.AddParam("n", 1);
    list.Add<TSWFActionPush>().AddValue(int32_t(1), ptRegister);
    list.Add<TSWFActionReturn>();
    list.AddLabel(f.MarkerSlot());
    list.Add<TSWFActionStop>();
    const Bytes bytes = {0x8E, 0x0C, 0x00, 'f', 0x00, 0x01, 0x00, 0x02, 0x00, 0x00, 0x01, 'n', 0x00,
                         0x06, 0x00, 0x96, 0x02, 0x00, 0x04, 0x01, 0x3E, 0x07};
    EXPECT_EQ(ListBytes(list), bytes);
    TSWFActionList read;
    ReadList(bytes, read);
    ASSERT_EQ(read.Count(), 5u);
    EXPECT_EQ(dynamic_cast<TSWFActionDefineFunction2&>(read[0]).CodeSize(), 6);
    EXPECT_EQ(read[3].ActionCode(), actOffsetMarker);
    EXPECT_EQ(dynamic_cast<TSWFActionDefineFunction2&>(read[0]).Params(),
              (std::vector<TSWFFunctionParam>{{1, "n"}}));
}

TEST(ActionList, CopyLinksBranchesToCopiedLabels) {
    TSWFActionList source;
    source.Add<TSWFActionPush>().AddValue(std::string("a"));
    auto& jump = source.Add<TSWFActionJump>();
    source.InsertLabel(0, jump.MarkerSlot());
    TSWFActionList copy;
    copy.Add<TSWFActionStop>();
    CopyActionList(source, copy);
    ASSERT_EQ(copy.Count(), 4u);
    auto& copied = dynamic_cast<TSWFActionJump&>(copy[3]);
    EXPECT_EQ(copied.MarkerAt(0), &copy[1]);
    EXPECT_EQ(ListBytes(copy),
              Bytes({0x07, 0x96, 0x03, 0x00, 0x00, 'a', 0x00, 0x99, 0x02, 0x00, 0xF5, 0xFF}));

    // A label that is not in the source list cannot be copied.
    TSWFActionList loose;
    auto& j2 = loose.Add<TSWFActionJump>();
    j2.Marker();
    TSWFActionList dest;
    EXPECT_THROW(CopyActionList(loose, dest), Exception);
}

TEST(ActionList, UnknownCodesArePassedOver) {
    // 0x02 (unknown), Stop, 0xA0 with data, Play, 0xFE and 0xFF as a file
    // holds them (unknown too), then the end.
    const Bytes bytes = {0x02, 0x07, 0xA0, 0x02, 0x00, 0x11, 0x22, 0x06,
                         0xFE, 0x01, 0x00, 0x33, 0xFF, 0x00, 0x00, 0x00, 0x04};
    TSWFActionList list;
    ReadList(bytes, list);
    ASSERT_EQ(list.Count(), 2u);
    EXPECT_EQ(list[0].ActionCode(), actStop);
    EXPECT_EQ(list[1].ActionCode(), actPlay);
}

TEST(ActionList, BadDataRaises) {
    const struct {
        const char* name;
        Bytes bytes;
        const char* message;
    } rows[] = {
        {"length beyond the list", {0x99, 0x05, 0x00, 0x01, 0x00}, "claims 5 bytes but only 2"},
        {"length word cut", {0x07, 0x96, 0x01}, "ends before its length"},
        {"push string without terminator", {0x96, 0x02, 0x00, 0x00, 'a'}, "data of action 150"},
        {"push double cut", {0x96, 0x03, 0x00, 0x06, 0x00, 0x00}, "data of action 150"},
        {"jump offset cut", {0x99, 0x01, 0x00, 0x01}, "data of action 153"},
        {"constant pool count too big", {0x88, 0x03, 0x00, 0x09, 0x00, 0x00}, "constants"},
        {"function parameters too many", {0x9B, 0x04, 0x00, 0x00, 0x09, 0x00, 0x00}, "parameters"},
    };
    for (const auto& r : rows) {
        TSWFActionList list;
        ExpectRaises<EReadError>(r.name, [&] { ReadList(r.bytes, list); }, r.message);
    }
}

TEST(ActionList, ReadKeepsToTheLengthGiven) {
    // The list ends after 2 bytes even though the stream goes on.
    const Bytes bytes = {0x07, 0x06, 0x04, 0x05};
    TBytesStream s(bytes.data(), int64_t(bytes.size()));
    TBitsEngine e(s);
    TSWFActionList list;
    ReadActionList(e, list, 2);
    EXPECT_EQ(list.Count(), 2u);
    EXPECT_EQ(s.Position(), 2);
    // A length beyond the stream is kept to it.
    TSWFActionList rest;
    ReadActionList(e, rest, 1000);
    EXPECT_EQ(rest.Count(), 2u);
}
