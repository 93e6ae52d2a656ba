// Creating actions by code, reading lists from a body and copying lists.
#include <string>

#include "platform/Exceptions.h"
#include "platform/Stream.h"
#include "swf/actions/SWFAction.h"
#include "swf/actions/SWFActionBranches.h"
#include "swf/actions/SWFActionPush.h"
#include "swf/actions/SWFActionsBasic.h"

namespace qv {

namespace {

// Default-constructs an action of type T and returns it as an owned base pointer, which keeps each
// case of CreateAction to one line.
template <class T>
std::unique_ptr<TSWFAction> Make() {
    return std::make_unique<T>();
}

}  // namespace

// Maps an action code to a new default-constructed action of the matching class, or to nullptr for
// any code not listed. ReadActionList uses it to build what it parses, and CopyActionList uses it
// for the blank copy that Assign fills, so a code missing here can be neither read nor copied.
std::unique_ptr<TSWFAction> CreateAction(uint8_t code) {
    switch (code) {
    // SWF 3
    case actGotoFrame: return Make<TSWFActionGotoFrame>();
    case actGetUrl: return Make<TSWFActionGetUrl>();
    case actNextFrame: return Make<TSWFActionNextFrame>();
    case actPreviousFrame: return Make<TSWFActionPreviousFrame>();
    case actPlay: return Make<TSWFActionPlay>();
    case actStop: return Make<TSWFActionStop>();
    case actToggleQuality: return Make<TSWFActionToggleQuality>();
    case actStopSounds: return Make<TSWFActionStopSounds>();
    case actWaitForFrame: return Make<TSWFActionWaitForFrame>();
    case actSetTarget: return Make<TSWFActionSetTarget>();
    case actGoToLabel: return Make<TSWFActionGoToLabel>();
    // SWF 4
    case actPush: return Make<TSWFActionPush>();
    case actPop: return Make<TSWFActionPop>();
    case actAdd: return Make<TSWFActionAdd>();
    case actSubtract: return Make<TSWFActionSubtract>();
    case actMultiply: return Make<TSWFActionMultiply>();
    case actDivide: return Make<TSWFActionDivide>();
    case actEquals: return Make<TSWFActionEquals>();
    case actLess: return Make<TSWFActionLess>();
    case actAnd: return Make<TSWFActionAnd>();
    case actOr: return Make<TSWFActionOr>();
    case actNot: return Make<TSWFActionNot>();
    case actStringEquals: return Make<TSWFActionStringEquals>();
    case actStringLength: return Make<TSWFActionStringLength>();
    case actStringExtract: return Make<TSWFActionStringExtract>();
    case actStringAdd: return Make<TSWFActionStringAdd>();
    case actStringLess: return Make<TSWFActionStringLess>();
    case actMBStringLength: return Make<TSWFActionMBStringLength>();
    case actMBStringExtract: return Make<TSWFActionMBStringExtract>();
    case actToInteger: return Make<TSWFActionToInteger>();
    case actCharToAscii: return Make<TSWFActionCharToAscii>();
    case actAsciiToChar: return Make<TSWFActionAsciiToChar>();
    case actMBCharToAscii: return Make<TSWFActionMBCharToAscii>();
    case actMBAsciiToChar: return Make<TSWFActionMBAsciiToChar>();
    case actJump: return Make<TSWFActionJump>();
    case actIf: return Make<TSWFActionIf>();
    case actCall: return Make<TSWFActionCall>();
    case actGetVariable: return Make<TSWFActionGetVariable>();
    case actSetVariable: return Make<TSWFActionSetVariable>();
    case actGetURL2: return Make<TSWFActionGetURL2>();
    case actGotoFrame2: return Make<TSWFActionGotoFrame2>();
    case actSetTarget2: return Make<TSWFActionSetTarget2>();
    case actGetProperty: return Make<TSWFActionGetProperty>();
    case actSetProperty: return Make<TSWFActionSetProperty>();
    case actCloneSprite: return Make<TSWFActionCloneSprite>();
    case actRemoveSprite: return Make<TSWFActionRemoveSprite>();
    case actStartDrag: return Make<TSWFActionStartDrag>();
    case actEndDrag: return Make<TSWFActionEndDrag>();
    case actWaitForFrame2: return Make<TSWFActionWaitForFrame2>();
    case actTrace: return Make<TSWFActionTrace>();
    case actGetTime: return Make<TSWFActionGetTime>();
    case actRandomNumber: return Make<TSWFActionRandomNumber>();
    // This pseudo-action and actOffsetMarker below are still built on request, which lets
    // CopyActionList copy them, though ReadActionList never asks for either.
    case actByteCode: return Make<TSWFActionByteCode>();
    // SWF 5
    case actCallFunction: return Make<TSWFActionCallFunction>();
    case actCallMethod: return Make<TSWFActionCallMethod>();
    case actConstantPool: return Make<TSWFActionConstantPool>();
    case actDefineFunction: return Make<TSWFActionDefineFunction>();
    case actDefineLocal: return Make<TSWFActionDefineLocal>();
    case actDefineLocal2: return Make<TSWFActionDefineLocal2>();
    case actDelete: return Make<TSWFActionDelete>();
    case actDelete2: return Make<TSWFActionDelete2>();
    case actEnumerate: return Make<TSWFActionEnumerate>();
    case actEquals2: return Make<TSWFActionEquals2>();
    case actGetMember: return Make<TSWFActionGetMember>();
    case actInitArray: return Make<TSWFActionInitArray>();
    case actInitObject: return Make<TSWFActionInitObject>();
    case actNewMethod: return Make<TSWFActionNewMethod>();
    case actNewObject: return Make<TSWFActionNewObject>();
    case actSetMember: return Make<TSWFActionSetMember>();
    case actTargetPath: return Make<TSWFActionTargetPath>();
    case actWith: return Make<TSWFActionWith>();
    case actToNumber: return Make<TSWFActionToNumber>();
    case actToString: return Make<TSWFActionToString>();
    case actTypeOf: return Make<TSWFActionTypeOf>();
    case actAdd2: return Make<TSWFActionAdd2>();
    case actLess2: return Make<TSWFActionLess2>();
    case actModulo: return Make<TSWFActionModulo>();
    case actBitAnd: return Make<TSWFActionBitAnd>();
    case actBitLShift: return Make<TSWFActionBitLShift>();
    case actBitOr: return Make<TSWFActionBitOr>();
    case actBitRShift: return Make<TSWFActionBitRShift>();
    case actBitURShift: return Make<TSWFActionBitURShift>();
    case actBitXor: return Make<TSWFActionBitXor>();
    case actDecrement: return Make<TSWFActionDecrement>();
    case actIncrement: return Make<TSWFActionIncrement>();
    case actPushDuplicate: return Make<TSWFActionPushDuplicate>();
    case actReturn: return Make<TSWFActionReturn>();
    case actStackSwap: return Make<TSWFActionStackSwap>();
    case actStoreRegister: return Make<TSWFActionStoreRegister>();
    // SWF 6
    case actInstanceOf: return Make<TSWFActionInstanceOf>();
    case actEnumerate2: return Make<TSWFActionEnumerate2>();
    case actStrictEquals: return Make<TSWFActionStrictEquals>();
    case actGreater: return Make<TSWFActionGreater>();
    case actStringGreater: return Make<TSWFActionStringGreater>();
    // SWF 7
    case actDefineFunction2: return Make<TSWFActionDefineFunction2>();
    case actExtends: return Make<TSWFActionExtends>();
    case actCastOp: return Make<TSWFActionCastOp>();
    case actImplementsOp: return Make<TSWFActionImplementsOp>();
    case actTry: return Make<TSWFActionTry>();
    case actThrow: return Make<TSWFActionThrow>();
    case actOffsetMarker: return Make<TSWFOffsetMarker>();
    default: return nullptr;
    }
}

// Each action's data is parsed inside a reader cut to its Length, so a
// field can never be read from the next action; the next action starts
// after Length bytes whatever the data parser took.
void ReadActionList(TBitsEngine& engine, TSWFActionList& list, int64_t length) {
    TStream& stream = engine.Stream();
    // Settles the engine's bit state before the stream's byte position is used to fix the end of
    // the list.
    engine.FlushBits(false);
    // The list ends at most length bytes on, as ClampToRemaining gives it; an actEnd byte stops
    // reading earlier.
    const int64_t end = stream.Position() + engine.ClampToRemaining(length);
    // Actions already in the list are left alone; only those appended by this call get their
    // branch labels placed below.
    const size_t first = list.Count();
    while (stream.Position() < end) {
        const uint8_t code = engine.ReadByte();
        if (code == actEnd) break;
        uint16_t dataLength = 0;
        // Codes at or above kActionHasData carry a UI16 data length; lower codes are one byte with
        // no data, so dataLength stays 0.
        if (code >= kActionHasData) {
            if (end - stream.Position() < 2)
                throw EReadError("Action " + std::to_string(code) + " ends before its length");
            dataLength = engine.ReadWord();
            // A length that would run past the list's end raises instead of reading into bytes
            // beyond it: with 5 bytes left, a length of 6 throws.
            if (dataLength > end - stream.Position())
                throw EReadError("Action " + std::to_string(code) + " claims " +
                                 std::to_string(dataLength) + " bytes but only " +
                                 std::to_string(end - stream.Position()) + " are left");
        }
        // A file never holds the pseudo-actions: their codes are unknown.
        std::unique_ptr<TSWFAction> action =
            code == actByteCode || code == actOffsetMarker ? nullptr : CreateAction(code);
        // Unknown codes and the two pseudo-action codes are skipped by seeking over their data, so
        // parsing still finds the next action.
        if (!action) {
            stream.Seek(dataLength, TSeekOrigin::soCurrent);
            continue;
        }
        action->SetLength(dataLength);
        // Reading dataLength bytes here moves the outer stream over the whole data, and dataEngine
        // gives the action's parser only those bytes, with Remaining reaching 0 at their end.
        if (dataLength > 0) {
            const std::vector<uint8_t> data = engine.ReadBytes(dataLength);
            TBytesStream view(data.data(), int64_t(data.size()));
            TBitsEngine dataEngine(view, "data of action " + std::to_string(code));
            action->ReadData(dataEngine);
        } else if (code >= kActionHasData) {
            TBytesStream view(nullptr, 0);
            TBitsEngine dataEngine(view, "data of action " + std::to_string(code));
            action->ReadData(dataEngine);
        }
        list.Add(std::move(action));
    }
    // The same counter variable is handed to every PlaceBranchLabels call for this list.
    int counter = 0;
    for (size_t i = first; i < list.Count(); ++i) {
        TSWFAction* branch = &list[i];
        if (branch->MarkerCount() == 0) continue;
        // Example: a branch at index 4 that gets a label inserted before it is found again at 5,
        // and the loop goes on from 6.
        PlaceBranchLabels(list, i, counter);
        // A label put before the branch moves it on.
        i = size_t(list.IndexOf(branch));
    }
}

// Appends a copy of every source action to dest in two passes: each copy is first built and filled
// by Assign, and then branch markers are relinked to the matching copies. Copies follow whatever
// dest already holds, so base offsets every index. When a throw happens, the copies already added
// stay in dest.
void CopyActionList(const TSWFActionList& source, TSWFActionList& dest) {
    const size_t base = dest.Count();
    for (size_t i = 0; i < source.Count(); ++i) {
        const TSWFAction& src = source[i];
        std::unique_ptr<TSWFAction> copy = CreateAction(src.ActionCode());
        // An unknown code raises rather than being dropped, since a dropped action would shift
        // every later index that the relinking relies on.
        if (!copy)
            throw Exception("Action " + std::to_string(src.ActionCode()) + " cannot be copied");
        copy->Assign(src);
        // Copied offset markers are set in-list whatever flag Assign brought over.
        if (copy->ActionCode() == actOffsetMarker)
            static_cast<TSWFOffsetMarker&>(*copy).SetInList(true);
        dest.Add(std::move(copy));
    }
    // Relinking waits until every copy exists, because a branch may point at a label later in the
    // list.
    for (size_t i = 0; i < source.Count(); ++i) {
        const TSWFAction& src = source[i];
        // Branches whose offsets are known are skipped; for the others, each marker found in
        // source is linked to its copy in dest.
        if (src.OffsetsKnown()) continue;
        for (size_t k = 0; k < src.MarkerCount(); ++k) {
            const TSWFOffsetMarker* m = src.MarkerAt(k);
            if (!m) continue;
            // The label is located by its index in source, and its copy sits at that index after
            // base. Example: dest held 3 actions and the branch at 1 points at a label at 4, so
            // dest[4] gets linked to dest[7].
            const int64_t at = source.IndexOf(m);
            if (at < 0)
                throw Exception("Action list copy: a branch points at a label outside the list");
            dest[base + i].LinkMarker(k, static_cast<TSWFOffsetMarker*>(&dest[base + size_t(at)]));
        }
    }
}

}  // namespace qv
