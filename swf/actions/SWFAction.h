// Action records: the root of every action, the version groups, the
// actions without data, the two pseudo-actions (raw byte code, offset
// marker), the owning action list and the functions that read, write and
// copy lists.
//
// Action record (every action):
//   ActionCode  UI8
//   Length      UI16   only when ActionCode >= 0x80: bytes of data
//   data        Length bytes
// A list ends with the end action, the single byte 0.
//
// The pseudo-actions (0xFE raw byte code, 0xFF offset marker) are written
// without code or length: a raw block writes its bytes, a marker nothing.
// A file never creates them: read from a file, both codes are unknown.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "swf/SWFTools.h"

namespace qv {

class TSWFOffsetMarker;

// Codes of the actions (hexadecimal as in the SWF format).
enum TSWFActionCode : uint8_t {
    actEnd = 0x00,
    actNextFrame = 0x04,
    actPreviousFrame = 0x05,
    actPlay = 0x06,
    actStop = 0x07,
    actToggleQuality = 0x08,
    actStopSounds = 0x09,
    actAdd = 0x0A,
    actSubtract = 0x0B,
    actMultiply = 0x0C,
    actDivide = 0x0D,
    actEquals = 0x0E,
    actLess = 0x0F,
    actAnd = 0x10,
    actOr = 0x11,
    actNot = 0x12,
    actStringEquals = 0x13,
    actStringLength = 0x14,
    actStringExtract = 0x15,
    actPop = 0x17,
    actToInteger = 0x18,
    actGetVariable = 0x1C,
    actSetVariable = 0x1D,
    actSetTarget2 = 0x20,
    actStringAdd = 0x21,
    actGetProperty = 0x22,
    actSetProperty = 0x23,
    actCloneSprite = 0x24,
    actRemoveSprite = 0x25,
    actTrace = 0x26,
    actStartDrag = 0x27,
    actEndDrag = 0x28,
    actStringLess = 0x29,
    actThrow = 0x2A,
    actCastOp = 0x2B,
    actImplementsOp = 0x2C,
    actRandomNumber = 0x30,
    actMBStringLength = 0x31,
    actCharToAscii = 0x32,
    actAsciiToChar = 0x33,
    actGetTime = 0x34,
    actMBStringExtract = 0x35,
    actMBCharToAscii = 0x36,
    actMBAsciiToChar = 0x37,
    actDelete = 0x3A,
    actDelete2 = 0x3B,
    actDefineLocal = 0x3C,
    actCallFunction = 0x3D,
    actReturn = 0x3E,
    actModulo = 0x3F,
    actNewObject = 0x40,
    actDefineLocal2 = 0x41,
    actInitArray = 0x42,
    actInitObject = 0x43,
    actTypeOf = 0x44,
    actTargetPath = 0x45,
    actEnumerate = 0x46,
    actAdd2 = 0x47,
    actLess2 = 0x48,
    actEquals2 = 0x49,
    actToNumber = 0x4A,
    actToString = 0x4B,
    actPushDuplicate = 0x4C,
    actStackSwap = 0x4D,
    actGetMember = 0x4E,
    actSetMember = 0x4F,
    actIncrement = 0x50,
    actDecrement = 0x51,
    actCallMethod = 0x52,
    actNewMethod = 0x53,
    actInstanceOf = 0x54,
    actEnumerate2 = 0x55,
    actBitAnd = 0x60,
    actBitOr = 0x61,
    actBitXor = 0x62,
    actBitLShift = 0x63,
    actBitRShift = 0x64,
    actBitURShift = 0x65,
    actStrictEquals = 0x66,
    actGreater = 0x67,
    actStringGreater = 0x68,
    actExtends = 0x69,
    actGotoFrame = 0x81,
    actGetUrl = 0x83,
    actStoreRegister = 0x87,
    actConstantPool = 0x88,
    actWaitForFrame = 0x8A,
    actSetTarget = 0x8B,
    actGoToLabel = 0x8C,
    actWaitForFrame2 = 0x8D,
    actDefineFunction2 = 0x8E,
    actTry = 0x8F,
    actWith = 0x94,
    actPush = 0x96,
    actGetURL2 = 0x9A,
    actDefineFunction = 0x9B,
    actJump = 0x99,
    actIf = 0x9D,
    actCall = 0x9E,
    actGotoFrame2 = 0x9F,
    actByteCode = 0xFE,
    actOffsetMarker = 0xFF,
};

// Codes from this one on carry a length word and data.
constexpr uint8_t kActionHasData = 0x80;

// Root of every action. Subclasses write and read their data only;
// WriteToStream puts the code and the length in front.
class TSWFAction {
public:
    explicit TSWFAction(uint8_t code) : FActionCode(code) {}
    TSWFAction(const TSWFAction&) = delete;
    TSWFAction& operator=(const TSWFAction&) = delete;
    virtual ~TSWFAction() = default;

    // Copies Length (not the code); a source of another class raises.
    virtual void Assign(const TSWFAction& source);
    // The SWF version that introduced the action.
    virtual uint8_t MinVersion() const { return 3; }
    // The data at the engine's position; the engine holds exactly Length
    // bytes. The root passes over them.
    virtual void ReadData(TBitsEngine& engine);
    virtual void WriteData(TBitsEngine& engine);
    // Code byte; for codes >= 0x80 the length word and the data, which go
    // through a temporary stream so that their length is known first.
    virtual void WriteToStream(TBitsEngine& engine);

    uint8_t ActionCode() const { return FActionCode; }
    uint16_t Length() const { return FLength; }
    void SetLength(uint16_t value) { FLength = value; }

    // The branch labels this action points at (none for most actions).
    virtual size_t MarkerCount() const { return 0; }
    virtual TSWFOffsetMarker* MarkerAt(size_t) const { return nullptr; }
    // Links label i to a marker that a list owns (used by list copies).
    virtual void LinkMarker(size_t, TSWFOffsetMarker*) {}
    // True when every offset or size is known, so no label is needed.
    virtual bool OffsetsKnown() const { return true; }

protected:
    // The source of an Assign as the class T; another class raises
    // qv::Exception naming both.
    template <class T>
    const T& SourceAs(const TSWFAction& source) const;

private:
    uint8_t FActionCode;
    uint16_t FLength = 0;
};

// Version groups: each only states the version that introduced its actions.
class TSWFAction4 : public TSWFAction {
public:
    using TSWFAction::TSWFAction;
    uint8_t MinVersion() const override { return 4; }
};
class TSWFAction5 : public TSWFAction {
public:
    using TSWFAction::TSWFAction;
    uint8_t MinVersion() const override { return 5; }
};
class TSWFAction6 : public TSWFAction {
public:
    using TSWFAction::TSWFAction;
    uint8_t MinVersion() const override { return 6; }
};
class TSWFAction7 : public TSWFAction {
public:
    using TSWFAction::TSWFAction;
    uint8_t MinVersion() const override { return 7; }
};

// An action without data: only its code is written.
template <uint8_t Code, class Group>
class TSWFPlainAction : public Group {
public:
    TSWFPlainAction() : Group(Code) {}
};

// SWF 3
using TSWFActionNextFrame = TSWFPlainAction<actNextFrame, TSWFAction>;
using TSWFActionPreviousFrame = TSWFPlainAction<actPreviousFrame, TSWFAction>;
using TSWFActionPlay = TSWFPlainAction<actPlay, TSWFAction>;
using TSWFActionStop = TSWFPlainAction<actStop, TSWFAction>;
using TSWFActionToggleQuality = TSWFPlainAction<actToggleQuality, TSWFAction>;
using TSWFActionStopSounds = TSWFPlainAction<actStopSounds, TSWFAction>;
// SWF 4
using TSWFActionPop = TSWFPlainAction<actPop, TSWFAction4>;
using TSWFActionAdd = TSWFPlainAction<actAdd, TSWFAction4>;
using TSWFActionSubtract = TSWFPlainAction<actSubtract, TSWFAction4>;
using TSWFActionMultiply = TSWFPlainAction<actMultiply, TSWFAction4>;
using TSWFActionDivide = TSWFPlainAction<actDivide, TSWFAction4>;
using TSWFActionEquals = TSWFPlainAction<actEquals, TSWFAction4>;
using TSWFActionLess = TSWFPlainAction<actLess, TSWFAction4>;
using TSWFActionAnd = TSWFPlainAction<actAnd, TSWFAction4>;
using TSWFActionOr = TSWFPlainAction<actOr, TSWFAction4>;
using TSWFActionNot = TSWFPlainAction<actNot, TSWFAction4>;
using TSWFActionStringEquals = TSWFPlainAction<actStringEquals, TSWFAction4>;
using TSWFActionStringLength = TSWFPlainAction<actStringLength, TSWFAction4>;
using TSWFActionStringExtract = TSWFPlainAction<actStringExtract, TSWFAction4>;
using TSWFActionStringAdd = TSWFPlainAction<actStringAdd, TSWFAction4>;
using TSWFActionStringLess = TSWFPlainAction<actStringLess, TSWFAction4>;
using TSWFActionMBStringLength = TSWFPlainAction<actMBStringLength, TSWFAction4>;
using TSWFActionMBStringExtract = TSWFPlainAction<actMBStringExtract, TSWFAction4>;
using TSWFActionToInteger = TSWFPlainAction<actToInteger, TSWFAction4>;
using TSWFActionCharToAscii = TSWFPlainAction<actCharToAscii, TSWFAction4>;
using TSWFActionAsciiToChar = TSWFPlainAction<actAsciiToChar, TSWFAction4>;
using TSWFActionMBCharToAscii = TSWFPlainAction<actMBCharToAscii, TSWFAction4>;
using TSWFActionMBAsciiToChar = TSWFPlainAction<actMBAsciiToChar, TSWFAction4>;
using TSWFActionGetVariable = TSWFPlainAction<actGetVariable, TSWFAction4>;
using TSWFActionSetVariable = TSWFPlainAction<actSetVariable, TSWFAction4>;
using TSWFActionSetTarget2 = TSWFPlainAction<actSetTarget2, TSWFAction4>;
using TSWFActionGetProperty = TSWFPlainAction<actGetProperty, TSWFAction4>;
using TSWFActionSetProperty = TSWFPlainAction<actSetProperty, TSWFAction4>;
using TSWFActionCloneSprite = TSWFPlainAction<actCloneSprite, TSWFAction4>;
using TSWFActionRemoveSprite = TSWFPlainAction<actRemoveSprite, TSWFAction4>;
using TSWFActionStartDrag = TSWFPlainAction<actStartDrag, TSWFAction4>;
using TSWFActionEndDrag = TSWFPlainAction<actEndDrag, TSWFAction4>;
using TSWFActionTrace = TSWFPlainAction<actTrace, TSWFAction4>;
using TSWFActionGetTime = TSWFPlainAction<actGetTime, TSWFAction4>;
using TSWFActionRandomNumber = TSWFPlainAction<actRandomNumber, TSWFAction4>;
// Codes >= 0x80 without fields of their own: reading passes over their
// data, writing writes none (the length word 0).
using TSWFActionCall = TSWFPlainAction<actCall, TSWFAction4>;
using TSWFActionWaitForFrame2 = TSWFPlainAction<actWaitForFrame2, TSWFAction4>;
// SWF 5
using TSWFActionCallFunction = TSWFPlainAction<actCallFunction, TSWFAction5>;
using TSWFActionCallMethod = TSWFPlainAction<actCallMethod, TSWFAction5>;
using TSWFActionDefineLocal = TSWFPlainAction<actDefineLocal, TSWFAction5>;
using TSWFActionDefineLocal2 = TSWFPlainAction<actDefineLocal2, TSWFAction5>;
using TSWFActionDelete = TSWFPlainAction<actDelete, TSWFAction5>;
using TSWFActionDelete2 = TSWFPlainAction<actDelete2, TSWFAction5>;
using TSWFActionEnumerate = TSWFPlainAction<actEnumerate, TSWFAction5>;
using TSWFActionEquals2 = TSWFPlainAction<actEquals2, TSWFAction5>;
using TSWFActionGetMember = TSWFPlainAction<actGetMember, TSWFAction5>;
using TSWFActionInitArray = TSWFPlainAction<actInitArray, TSWFAction5>;
using TSWFActionInitObject = TSWFPlainAction<actInitObject, TSWFAction5>;
using TSWFActionNewMethod = TSWFPlainAction<actNewMethod, TSWFAction5>;
using TSWFActionNewObject = TSWFPlainAction<actNewObject, TSWFAction5>;
using TSWFActionSetMember = TSWFPlainAction<actSetMember, TSWFAction5>;
using TSWFActionTargetPath = TSWFPlainAction<actTargetPath, TSWFAction5>;
using TSWFActionToNumber = TSWFPlainAction<actToNumber, TSWFAction5>;
using TSWFActionToString = TSWFPlainAction<actToString, TSWFAction5>;
using TSWFActionTypeOf = TSWFPlainAction<actTypeOf, TSWFAction5>;
using TSWFActionAdd2 = TSWFPlainAction<actAdd2, TSWFAction5>;
using TSWFActionLess2 = TSWFPlainAction<actLess2, TSWFAction5>;
using TSWFActionModulo = TSWFPlainAction<actModulo, TSWFAction5>;
using TSWFActionBitAnd = TSWFPlainAction<actBitAnd, TSWFAction5>;
using TSWFActionBitLShift = TSWFPlainAction<actBitLShift, TSWFAction5>;
using TSWFActionBitOr = TSWFPlainAction<actBitOr, TSWFAction5>;
using TSWFActionBitRShift = TSWFPlainAction<actBitRShift, TSWFAction5>;
using TSWFActionBitURShift = TSWFPlainAction<actBitURShift, TSWFAction5>;
using TSWFActionBitXor = TSWFPlainAction<actBitXor, TSWFAction5>;
using TSWFActionDecrement = TSWFPlainAction<actDecrement, TSWFAction5>;
using TSWFActionIncrement = TSWFPlainAction<actIncrement, TSWFAction5>;
using TSWFActionPushDuplicate = TSWFPlainAction<actPushDuplicate, TSWFAction5>;
using TSWFActionReturn = TSWFPlainAction<actReturn, TSWFAction5>;
using TSWFActionStackSwap = TSWFPlainAction<actStackSwap, TSWFAction5>;
// SWF 6
using TSWFActionInstanceOf = TSWFPlainAction<actInstanceOf, TSWFAction6>;
using TSWFActionEnumerate2 = TSWFPlainAction<actEnumerate2, TSWFAction6>;
using TSWFActionStrictEquals = TSWFPlainAction<actStrictEquals, TSWFAction6>;
using TSWFActionGreater = TSWFPlainAction<actGreater, TSWFAction6>;
using TSWFActionStringGreater = TSWFPlainAction<actStringGreater, TSWFAction6>;
// SWF 7
using TSWFActionExtends = TSWFPlainAction<actExtends, TSWFAction7>;
using TSWFActionCastOp = TSWFPlainAction<actCastOp, TSWFAction7>;
using TSWFActionImplementsOp = TSWFPlainAction<actImplementsOp, TSWFAction7>;
using TSWFActionThrow = TSWFPlainAction<actThrow, TSWFAction7>;

// Pseudo-action 0xFE: raw byte code (already encoded actions), written as
// it is without code or length.
class TSWFActionByteCode : public TSWFAction4 {
public:
    TSWFActionByteCode() : TSWFAction4(actByteCode) {}
    void Assign(const TSWFAction& source) override;
    // Writes the bytes and sets Length to their count.
    void WriteData(TBitsEngine& engine) override;
    void WriteToStream(TBitsEngine& engine) override;

    const std::vector<uint8_t>& Data() const { return FData; }
    void SetData(std::vector<uint8_t> value) { FData = std::move(value); }
    size_t DataSize() const { return FData.size(); }

private:
    std::vector<uint8_t> FData;
};

// Pseudo-action 0xFF: a label in an action list. It occupies no bytes; a
// branch (Jump, If, With, DefineFunction, DefineFunction2, Try) that
// points at it gets its offset or size computed while the list is
// written. The offset written counts from its base (normally the end of
// the branch's offset field) to the label.
class TSWFOffsetMarker : public TSWFAction {
public:
    TSWFOffsetMarker() : TSWFAction(actOffsetMarker) {}
    void Assign(const TSWFAction& source) override;
    // As an item of a list: records where the label lies and fills the
    // placeholders of the branches written before it.
    void WriteData(TBitsEngine& engine) override;
    void WriteToStream(TBitsEngine& engine) override;

    // Called by a branch while it writes its data into `engine` (a
    // temporary engine for the action's data): writes the offset field of
    // fieldSize bytes, which lies at fieldPosition in the real stream, and
    // counts from basePosition (or from the label of baseMarker when given).
    void WriteOffsetField(TBitsEngine& engine, int64_t fieldPosition, int64_t basePosition,
                          const TSWFOffsetMarker* baseMarker = nullptr);
    // Forgets where the label was written, before a list is written again.
    void ResetWrite();

    bool InList() const { return FInList; }
    bool Backward() const { return FBackward; }
    bool Active() const { return FActive; }
    const std::string& LabelName() const { return FLabelName; }
    uint8_t FieldSize() const { return FFieldSize; }
    // Stream position of the label after it was written; -1 before.
    int64_t MarkPosition() const { return FMarkPosition; }
    void SetInList(bool value) { FInList = value; }
    void SetActive(bool value) { FActive = value; }
    void SetLabelName(const std::string& value) { FLabelName = value; }
    // 2 (a word, every SWF branch) or 4.
    void SetFieldSize(uint8_t value) { FFieldSize = value == 4 ? 4 : 2; }

private:
    struct TFixup {
        int64_t FieldPosition;
        int64_t BasePosition;
        const TSWFOffsetMarker* BaseMarker;
    };
    void Patch(TStream& stream, const TFixup& f) const;

    bool FInList = false;
    bool FBackward = false;
    bool FActive = true;
    std::string FLabelName;
    uint8_t FFieldSize = 2;
    int64_t FMarkPosition = -1;
    std::vector<TFixup> FPending;
};

// One label slot of a branching action. The branch owns its marker until
// the marker is put into a list (TSWFActionList::InsertLabel), which then
// owns it; the slot keeps pointing at it.
class TSWFMarkerSlot {
public:
    // The marker, created on first use.
    TSWFOffsetMarker& Get();
    TSWFOffsetMarker* Peek() const { return FMarker; }
    // Hands ownership to the caller (a list); the slot keeps the pointer.
    std::unique_ptr<TSWFOffsetMarker> Take();
    // Points at a marker owned by a list.
    void Link(TSWFOffsetMarker* marker);

private:
    std::unique_ptr<TSWFOffsetMarker> FOwned;
    TSWFOffsetMarker* FMarker = nullptr;
};

// An owning list of actions.
class TSWFActionList {
public:
    TSWFActionList() = default;
    TSWFActionList(const TSWFActionList&) = delete;
    TSWFActionList& operator=(const TSWFActionList&) = delete;
    virtual ~TSWFActionList() = default;

    size_t Count() const { return FItems.size(); }
    bool Empty() const { return FItems.empty(); }
    TSWFAction& operator[](size_t i) const { return *FItems.at(i); }
    TSWFAction& Last() const { return *FItems.back(); }

    // Appends and returns the action.
    template <class T>
    T& Add(std::unique_ptr<T> action) {
        T& ref = *action;
        FItems.push_back(std::move(action));
        return ref;
    }
    template <class T>
    T& Add() {
        return Add(std::make_unique<T>());
    }
    void Insert(size_t index, std::unique_ptr<TSWFAction> action);
    // Puts the marker of a branch's slot into the list at index (Count()
    // appends): the label the branch jumps to lies before the action now
    // at that index.
    TSWFOffsetMarker& InsertLabel(size_t index, TSWFMarkerSlot& slot);
    TSWFOffsetMarker& AddLabel(TSWFMarkerSlot& slot) { return InsertLabel(Count(), slot); }
    // Index of the action, or -1.
    int64_t IndexOf(const TSWFAction* action) const;
    void Clear() { FItems.clear(); }

    // The largest MinVersion of the actions (3 for none).
    uint8_t MinVersion() const;
    // Writes the actions in order, computing the offsets of branches that
    // point at labels. No end action is added.
    void WriteActions(TBitsEngine& engine) const;

private:
    std::vector<std::unique_ptr<TSWFAction>> FItems;
};

// A new action of that code, or null for 0 and unknown codes. 0xFE and
// 0xFF give the pseudo-actions.
std::unique_ptr<TSWFAction> CreateAction(uint8_t code);
// Bytes the action occupies in a file: 1 below 0x80, else Length + 3; the
// pseudo-actions occupy their bytes (raw code) or none (marker).
uint32_t ActionSize(const TSWFAction& action);
// Reads actions from the engine's position, at most `length` bytes (kept
// to what the engine holds), into the list, then places labels for the
// branch offsets read. An action whose length runs past the bytes left
// raises EReadError; unknown codes are passed over.
void ReadActionList(TBitsEngine& engine, TSWFActionList& list, int64_t length);
// Appends copies of the source actions to dest; copied branches point at
// the copied labels. A branch without known offsets whose label is not
// in the source list raises qv::Exception.
void CopyActionList(const TSWFActionList& source, TSWFActionList& dest);

// Raises qv::Exception naming both classes of a failed Assign.
[[noreturn]] void ThrowWrongActionSource(const TSWFAction& target, const TSWFAction& source);

template <class T>
const T& TSWFAction::SourceAs(const TSWFAction& source) const {
    const auto* p = dynamic_cast<const T*>(&source);
    if (!p || source.ActionCode() != FActionCode) ThrowWrongActionSource(*this, source);
    return *p;
}

}  // namespace qv
