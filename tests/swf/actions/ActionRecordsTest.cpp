/*
 * Pins the wire form of single actions. Codes below 0x80 are the code byte alone. Codes 0x80 and
 * above are followed by a little-endian 16-bit length and their fields. Each case also gives the
 * SWF version the action reports. Push values are read back from bytes as well. Assign is expected
 * to refuse an action of another class.
 */
#include <gtest/gtest.h>

#include "platform/Exceptions.h"
#include "swf/actions/SWFActionBranches.h"
#include "swf/actions/SWFActionPush.h"
#include "swf/actions/SWFActionsBasic.h"
#include "ActionTestUtil.h"

using namespace qv;
using namespace qv::test;

// Every action without data: its code alone, and the version that
// introduced it.
TEST(ActionRecords, PlainActions) {
    const struct {
        uint8_t code;
        uint8_t version;
    } rows[] = {
        {0x04, 3}, {0x05, 3}, {0x06, 3}, {0x07, 3}, {0x08, 3}, {0x09, 3},
        {0x0A, 4}, {0x0B, 4}, {0x0C, 4}, {0x0D, 4}, {0x0E, 4}, {0x0F, 4}, {0x10, 4},
        {0x11, 4}, {0x12, 4}, {0x13, 4}, {0x14, 4}, {0x15, 4}, {0x17, 4}, {0x18, 4},
        {0x1C, 4}, {0x1D, 4}, {0x20, 4}, {0x21, 4}, {0x22, 4}, {0x23, 4}, {0x24, 4},
        {0x25, 4}, {0x26, 4}, {0x27, 4}, {0x28, 4}, {0x29, 4}, {0x30, 4}, {0x31, 4},
        {0x32, 4}, {0x33, 4}, {0x34, 4}, {0x35, 4}, {0x36, 4}, {0x37, 4},
        {0x3A, 5}, {0x3B, 5}, {0x3C, 5}, {0x3D, 5}, {0x3E, 5}, {0x3F, 5}, {0x40, 5},
        {0x41, 5}, {0x42, 5}, {0x43, 5}, {0x44, 5}, {0x45, 5}, {0x46, 5}, {0x47, 5},
        {0x48, 5}, {0x49, 5}, {0x4A, 5}, {0x4B, 5}, {0x4C, 5}, {0x4D, 5}, {0x4E, 5},
        {0x4F, 5}, {0x50, 5}, {0x51, 5}, {0x52, 5}, {0x53, 5}, {0x60, 5}, {0x61, 5},
        {0x62, 5}, {0x63, 5}, {0x64, 5}, {0x65, 5},
        {0x54, 6}, {0x55, 6}, {0x66, 6}, {0x67, 6}, {0x68, 6},
        {0x2A, 7}, {0x2B, 7}, {0x2C, 7}, {0x69, 7},
    };
    // Each row is built through CreateAction from its code alone. This also checks that
    // CreateAction maps every listed code to a class, and the expected bytes are just that code.
    std::vector<ActionCase> cases;
    for (const auto& r : rows)
        cases.push_back({"code " + std::to_string(r.code),
                         [code = r.code] { return CreateAction(code); }, r.version, {r.code}});
    // Codes >= 0x80 without fields: the length word 0.
    cases.push_back({"call", [] { return std::make_unique<TSWFActionCall>(); }, 4, {0x9E, 0, 0}});
    // Code 0x8D is at or above 0x80, so even with no fields it writes the length word, here 0.
    cases.push_back({"wait for frame 2", [] { return std::make_unique<TSWFActionWaitForFrame2>(); },
                     4, {0x8D, 0, 0}});
    CheckActionCases(cases);
    EXPECT_EQ(TSWFActionStop().ActionCode(), 0x07);
    // CreateAction gives nullptr for codes it does not map, both below 0x80 (0x00, 0x02) and above
    // it (0xA0).
    EXPECT_EQ(CreateAction(0x00), nullptr);
    EXPECT_EQ(CreateAction(0x02), nullptr);
    EXPECT_EQ(CreateAction(0xA0), nullptr);
}

TEST(ActionRecords, ActionsWithData) {
    // Strings are null-terminated and their terminators count in the length. For example, URL "a"
    // and target "_b" take 2 + 3 = 5 bytes, so the length word is 05 00. Frame numbers are 16-bit
    // little-endian words.
    CheckActionCases({
        {"goto frame", [] { return std::make_unique<TSWFActionGotoFrame>(5); }, 3,
         {0x81, 0x02, 0x00, 0x05, 0x00}},
        {"get url",
         [] {
             return MadeAction<TSWFActionGetUrl>([](auto& a) {
                 a.SetURL("a");
                 a.SetTarget("_b");
             });
         },
         3, {0x83, 0x05, 0x00, 'a', 0x00, '_', 'b', 0x00}},
        {"wait for frame",
         [] {
             return MadeAction<TSWFActionWaitForFrame>([](auto& a) {
                 a.SetFrame(7);
                 a.SetSkipCount(2);
             });
         },
         3, {0x8A, 0x03, 0x00, 0x07, 0x00, 0x02}},
        {"set target", [] { return MadeAction<TSWFActionSetTarget>([](auto& a) { a.SetTargetName("c"); }); },
         3, {0x8B, 0x02, 0x00, 'c', 0x00}},
        {"go to label", [] { return std::make_unique<TSWFActionGoToLabel>("end"); }, 3,
         {0x8C, 0x04, 0x00, 'e', 'n', 'd', 0x00}},
        // SendVarsMethod POST (2) in the top bits, LoadTarget, LoadVariables.
        {"get url 2",
         [] {
             // With method 2 and both flags set the single flag byte is 0x83: the method in the
             // top two bits, the two flags in the two low bits.
             return MadeAction<TSWFActionGetURL2>([](auto& a) {
                 a.SetSendVarsMethod(2);
                 a.SetLoadTarget(true);
                 a.SetLoadVariables(true);
             });
         },
         4, {0x9A, 0x01, 0x00, 0b10'0000'1'1}},
        {"goto frame 2 with scene bias",
         [] {
             // A scene bias adds bit 1 to the flag byte and a 16-bit bias after it, making the
             // length 3. The next case, with no bias and play off, is just one zero byte.
             return MadeAction<TSWFActionGotoFrame2>([](auto& a) {
                 a.SetPlayFlag(true);
                 a.SetSceneBias(5);
             });
         },
         4, {0x9F, 0x03, 0x00, 0b000000'1'1, 0x05, 0x00}},
        {"goto frame 2 without bias",
         [] { return MadeAction<TSWFActionGotoFrame2>([](auto& a) { a.SetPlayFlag(false); }); }, 4,
         {0x9F, 0x01, 0x00, 0x00}},
        {"store register",
         [] { return MadeAction<TSWFActionStoreRegister>([](auto& a) { a.SetRegisterNumber(1); }); },
         5, {0x87, 0x01, 0x00, 0x01}},
        {"constant pool",
         [] {
             // A 16-bit count comes first, then each string with its terminator. Here 2 + "a\0" +
             // "bc\0" = 2 + 2 + 3 = 7. The empty pool below still writes its count, 0, so its
             // length is 2.
             return MadeAction<TSWFActionConstantPool>(
                 [](auto& a) { a.Constants() = {"a", "bc"}; });
         },
         5, {0x88, 0x07, 0x00, 0x02, 0x00, 'a', 0x00, 'b', 'c', 0x00}},
        {"empty constant pool", [] { return std::make_unique<TSWFActionConstantPool>(); }, 5,
         {0x88, 0x02, 0x00, 0x00, 0x00}},
    });
}

namespace {

// AddValue picks the type byte from the variant's alternative, so int32_t becomes an integer and
// std::string a string.
std::unique_ptr<TSWFAction> PushOf(const TPushVariant& v) {
    return MadeAction<TSWFActionPush>([&](auto& p) { p.AddValue(v); });
}

// An explicit type is needed for registers and constant indexes, which hold the same int32_t as an
// integer but write a different type byte and a shorter field.
std::unique_ptr<TSWFAction> PushTyped(const TPushVariant& v, uint8_t type) {
    return MadeAction<TSWFActionPush>([&](auto& p) { p.AddValue(v, type); });
}

}  // namespace

// The double is stored high word first, each word little-endian.
TEST(ActionRecords, PushValues) {
    // Each value is a type byte followed by its data. String and float cases report version 4, the
    // other types 5, and a push with both reports 5. Float 1.5 is the little-endian single
    // 3FC00000. Double 0.1 is 3FB99999 9999999A, written 99 99 B9 3F then 9A 99 99 99. A string
    // equal to kFlashVarNull or kFlashVarUndefined is written as the null or undefined type, not
    // as text.
    CheckActionCases({
        {"empty push", [] { return std::make_unique<TSWFActionPush>(); }, 4, {0x96, 0x00, 0x00}},
        {"string", [] { return PushOf(std::string("a")); }, 4, {0x96, 0x03, 0x00, 0x00, 'a', 0x00}},
        {"float 1.5", [] { return PushOf(1.5f); }, 4, {0x96, 0x05, 0x00, 0x01, 0x00, 0x00, 0xC0, 0x3F}},
        {"null marker text", [] { return PushOf(std::string(kFlashVarNull)); }, 5, {0x96, 0x01, 0x00, 0x02}},
        {"null", [] { return PushOf(nullptr); }, 5, {0x96, 0x01, 0x00, 0x02}},
        {"undefined", [] { return PushOf(std::monostate()); }, 5, {0x96, 0x01, 0x00, 0x03}},
        {"undefined marker text", [] { return PushOf(std::string(kFlashVarUndefined)); }, 5,
         {0x96, 0x01, 0x00, 0x03}},
        {"register", [] { return PushTyped(int32_t(2), ptRegister); }, 5, {0x96, 0x02, 0x00, 0x04, 0x02}},
        {"boolean", [] { return PushOf(true); }, 5, {0x96, 0x02, 0x00, 0x05, 0x01}},
        {"double 1.0", [] { return PushOf(1.0); }, 5,
         {0x96, 0x09, 0x00, 0x06, 0x00, 0x00, 0xF0, 0x3F, 0x00, 0x00, 0x00, 0x00}},
        {"double 0.1", [] { return PushOf(0.1); }, 5,
         {0x96, 0x09, 0x00, 0x06, 0x99, 0x99, 0xB9, 0x3F, 0x9A, 0x99, 0x99, 0x99}},
        {"integer", [] { return PushOf(int32_t(-2)); }, 5,
         {0x96, 0x05, 0x00, 0x07, 0xFE, 0xFF, 0xFF, 0xFF}},
        {"constant 8", [] { return PushTyped(int32_t(3), ptConstant8); }, 5, {0x96, 0x02, 0x00, 0x08, 0x03}},
        {"constant 16", [] { return PushTyped(int32_t(0x0102), ptConstant16); }, 5,
         {0x96, 0x03, 0x00, 0x09, 0x02, 0x01}},
        {"two values",
         [] {
             return MadeAction<TSWFActionPush>([](auto& p) {
                 p.AddValue(std::string("x"));
                 p.AddValue(int32_t(1));
             });
         },
         5, {0x96, 0x08, 0x00, 0x00, 'x', 0x00, 0x07, 0x01, 0x00, 0x00, 0x00}},
    });
}

TEST(ActionRecords, PushValuesReadBack) {
    TSWFActionList list;
    // The length 0x15 = 21 is 9 for the double, 1 for null, 4 for "hi", 2 for register 3 and 5 for
    // integer 16. A trailing 0x00 ends the list.
    ReadList({0x96, 0x15, 0x00, 0x06, 0x99, 0x99, 0xB9, 0x3F, 0x9A, 0x99, 0x99, 0x99, 0x02, 0x00,
              'h', 'i', 0x00, 0x04, 0x03, 0x07, 0x10, 0x00, 0x00, 0x00, 0x00},
             list);
    ASSERT_EQ(list.Count(), 1u);
    const auto& push = dynamic_cast<const TSWFActionPush&>(list[0]);
    ASSERT_EQ(push.Values().size(), 5u);
    EXPECT_EQ(push.Values()[0].ValueType(), ptDouble);
    EXPECT_EQ(std::get<double>(push.Values()[0].Value()), 0.1);
    EXPECT_EQ(push.Values()[1].ValueType(), ptNull);
    // A null read back holds the text "null" in the variant, not nullptr.
    EXPECT_EQ(std::get<std::string>(push.Values()[1].Value()), "null");
    EXPECT_EQ(push.Values()[2].AsText(), "hi");
    EXPECT_EQ(push.Values()[3].ValueType(), ptRegister);
    EXPECT_EQ(push.Values()[3].AsNumber(), 3);
    EXPECT_EQ(push.Values()[4].ValueType(), ptInteger);
    EXPECT_EQ(push.Values()[4].AsNumber(), 16);
    // The read push reports the highest version among its value types: the double, null, register
    // and integer all need 5.
    EXPECT_EQ(push.MinVersion(), 5);
}

// Branches with known offsets and sizes write them as they are.
TEST(ActionRecords, BranchesWithKnownOffsets) {
    // Offsets and sizes are signed 16-bit little-endian words. For example, -7 is written F9 FF.
    CheckActionCases({
        {"jump back", [] { return MadeAction<TSWFActionJump>([](auto& j) { j.SetOffset(-7); }); }, 4,
         {0x99, 0x02, 0x00, 0xF9, 0xFF}},
        {"if forward", [] { return MadeAction<TSWFActionIf>([](auto& j) { j.SetOffset(3); }); }, 4,
         {0x9D, 0x02, 0x00, 0x03, 0x00}},
        {"with", [] { return MadeAction<TSWFActionWith>([](auto& w) { w.SetSize(4); }); }, 5,
         {0x94, 0x02, 0x00, 0x04, 0x00}},
        {"define function",
         [] {
             return MadeAction<TSWFActionDefineFunction>([](auto& f) {
                 f.SetFunctionName("f");
                 f.Params() = {"a"};
                 f.SetCodeSize(9);
             });
         },
         5, {0x9B, 0x08, 0x00, 'f', 0x00, 0x01, 0x00, 'a', 0x00, 0x09, 0x00}},
        {"define function 2 with registers",
         [] {
             // The layout is: name, parameter count 2, register count 3, two flag bytes, then each
             // parameter as a register byte and a name, then the code size. That gives 2 + 2 + 1 +
             // 2 + 3 + 3 + 2 = 15 bytes. The code size is stored as given and covers no bytes in
             // this action.
             return MadeAction<TSWFActionDefineFunction2>([](auto& f) {
                 f.SetFunctionName("g");
                 f.SetRegisterCount(3);
                 f.SetPreloadThis(true);
                 f.SetSuppressArguments(true);
                 f.SetPreloadGlobal(true);
                 f.AddParam("x", 1);
                 f.AddParam("y", 0);
                 f.SetCodeSize(9);
             });
         },
         7,
         {0x8E, 0x0F, 0x00, 'g', 0x00, 0x02, 0x00, 0x03, 0b0000'1'0'0'1, 0x01, 0x01, 'x', 0x00,
          0x00, 'y', 0x00, 0x09, 0x00}},
        {"try with catch in a register",
         [] {
             // After the flag byte come three 16-bit sizes, then the catch target. A register
             // takes one byte, giving length 8. The flag byte 0b101 has the register bit and the
             // catch bit set, with no finally.
             return MadeAction<TSWFActionTry>([](auto& t) {
                 t.SetCatchBlock(true);
                 t.SetCatchInRegister(true);
                 t.SetCatchRegister(1);
                 t.SetTrySize(9);
                 t.SetCatchSize(9);
                 t.SetFinallySize(0);
             });
         },
         7, {0x8F, 0x08, 0x00, 0b00000'1'0'1, 0x09, 0x00, 0x09, 0x00, 0x00, 0x00, 0x01}},
        {"try with a catch variable and finally",
         [] {
             // A catch name instead of a register costs "e\0", two bytes, so the length is 9. The
             // flag byte 0b011 sets catch and finally and clears the register bit.
             return MadeAction<TSWFActionTry>([](auto& t) {
                 t.SetCatchBlock(true);
                 t.SetFinallyBlock(true);
                 t.SetCatchName("e");
                 t.SetTrySize(9);
                 t.SetCatchSize(9);
                 t.SetFinallySize(9);
             });
         },
         7, {0x8F, 0x09, 0x00, 0b00000'0'1'1, 0x09, 0x00, 0x09, 0x00, 0x09, 0x00, 'e', 0x00}},
        // Neither an offset nor a label: the field is written as 0.
        {"jump without target", [] { return std::make_unique<TSWFActionJump>(); }, 4,
         {0x99, 0x02, 0x00, 0x00, 0x00}},
        {"try without sizes", [] { return std::make_unique<TSWFActionTry>(); }, 7,
         {0x8F, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
    });
}

// Assign throws whenever the source is of a different class, even between Stop and Play, which
// carry no data. It also throws between If and Jump, although both write a 16-bit offset.
TEST(ActionRecords, AssignOfAnotherClassRaises) {
    TSWFActionStop stop;
    TSWFActionPlay play;
    TSWFActionPush push;
    EXPECT_THROW(stop.Assign(play), Exception);
    EXPECT_THROW(push.Assign(stop), Exception);
    TSWFActionIf branch;
    TSWFActionJump jump;
    EXPECT_THROW(branch.Assign(jump), Exception);
}
