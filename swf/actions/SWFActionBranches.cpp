/*
 * Reads, writes and copies the data of the actions whose field points elsewhere in their action
 * list: Jump, If, With, both DefineFunctions and Try. When one is written, WriteToStream records
 * its start in the stream before the base class writes the header. WriteData then adds that start
 * to the data engine's position to find each field's real position, so a field with no known value
 * can be filled with the offset to its label. Try has its own writer because all three of its
 * sizes are measured from the end of the whole action. PlaceBranchLabels works the other way for a
 * list read from a file: it turns read offsets into inactive labels inserted at the matching
 * action boundaries.
 */
#include "swf/actions/SWFActionBranches.h"

#include <string>

#include "platform/Exceptions.h"
#include "swf/SWFTagBody.h"
#include "swf/actions/SWFActionsBasic.h"

namespace qv {

namespace {

// Bytes of the code and length word in front of an action's data.
constexpr int64_t kActionHeader = 3;

// Writes a branch field: the known value, else the label's computed
// offset (counted from basePosition, or from baseMarker's label), else 0.
// `engine` writes the action's data; fieldPosition is where the field
// lands in the real stream.
void WriteBranchField(TBitsEngine& engine, bool known, uint16_t value, TSWFOffsetMarker* marker,
                      int64_t fieldPosition, int64_t basePosition,
                      const TSWFOffsetMarker* baseMarker = nullptr) {
    // A known value wins over a label, and a field with neither still takes its two bytes.
    if (known)
        engine.WriteWord(value);
    else if (marker)
        marker->WriteOffsetField(engine, fieldPosition, basePosition, baseMarker);
    else
        engine.WriteWord(0);
}

// Position in the real stream of the next byte the data engine writes.
int64_t FieldPosition(int64_t start, TBitsEngine& data) {
    // This assumes the data engine's stream counts from the first data byte. For example, an
    // action starting at 100 whose data engine is at 0 has its field at 103.
    return start + kActionHeader + data.Stream().Position();
}

// Reads the parameter count and rejects it when even the smallest parameters could not fit in the
// bytes left. The 64-bit product cannot overflow.
uint16_t ReadParamCount(TBitsEngine& engine, int64_t bytesEach) {
    const uint16_t count = engine.ReadWord();
    if (int64_t(count) * bytesEach > engine.Remaining())
        throw EReadError("Action data ends before its " + std::to_string(count) + " parameters");
    return count;
}

}  // namespace

template <class Base>
void TSWFBranchAction<Base>::WriteField(TBitsEngine& data) {
    const int64_t field = FieldPosition(FStartPosition, data);
    // In each of these four actions the field is the last data written, so field + 2 is the end of
    // the action, which is where the offsets count from. For example, a Jump at 100 has its field
    // at 103 and its base at 105.
    WriteBranchField(data, FFieldKnown, FField, FMarker.Peek(), field, field + 2);
}

// WriteField is defined here rather than in the header, so each base that is used needs its own
// explicit instantiation.
template class TSWFBranchAction<TSWFAction4>;
template class TSWFBranchAction<TSWFAction5>;
template class TSWFBranchAction<TSWFAction7>;

// --- Jump, If ----------------------------------------------------------------

void TSWFActionJump::Assign(const TSWFAction& source) {
    const auto& src = SourceAs<TSWFActionJump>(source);
    TSWFAction::Assign(src);
    // Copies the known flag and its value, but not the label; a copy with an unknown field writes
    // 0 until a label is linked.
    AssignField(src);
}

// The word is read as a signed offset, so 0xFFFE becomes -2. SetOffset marks it known.
void TSWFActionJump::ReadData(TBitsEngine& engine) { SetOffset(int16_t(engine.ReadWord())); }

void TSWFActionJump::WriteData(TBitsEngine& engine) {
    WriteField(engine);
}

// --- With --------------------------------------------------------------------

void TSWFActionWith::Assign(const TSWFAction& source) {
    const auto& src = SourceAs<TSWFActionWith>(source);
    TSWFAction::Assign(src);
    AssignField(src);
}

void TSWFActionWith::ReadData(TBitsEngine& engine) { SetSize(engine.ReadWord()); }

void TSWFActionWith::WriteData(TBitsEngine& engine) {
    WriteField(engine);
}

// --- DefineFunction ----------------------------------------------------------

void TSWFActionDefineFunction::Assign(const TSWFAction& source) {
    const auto& src = SourceAs<TSWFActionDefineFunction>(source);
    TSWFAction::Assign(src);
    FFunctionName = src.FFunctionName;
    FParams = src.FParams;
    AssignField(src);
}

void TSWFActionDefineFunction::ReadData(TBitsEngine& engine) {
    FFunctionName = engine.ReadString();
    // Each name takes at least its terminating byte.
    const uint16_t count = ReadParamCount(engine, 1);
    FParams.clear();
    for (uint16_t i = 0; i < count; ++i) FParams.push_back(engine.ReadString());
    SetCodeSize(engine.ReadWord());
}

void TSWFActionDefineFunction::WriteData(TBitsEngine& engine) {
    // The check comes before any byte is written, so a failure leaves no partial record and the
    // count always fits its word.
    if (FParams.size() > UINT16_MAX) throw EWriteError("Too many function parameters");
    WriteNullTerminated(engine, FFunctionName);
    engine.WriteWord(uint16_t(FParams.size()));
    for (const std::string& p : FParams) WriteNullTerminated(engine, p);
    WriteField(engine);
}

// --- DefineFunction2 ---------------------------------------------------------

void TSWFActionDefineFunction2::Assign(const TSWFAction& source) {
    const auto& src = SourceAs<TSWFActionDefineFunction2>(source);
    TSWFAction::Assign(src);
    FFunctionName = src.FFunctionName;
    FParams = src.FParams;
    FRegisterCount = src.FRegisterCount;
    FPreloadArguments = src.FPreloadArguments;
    FPreloadGlobal = src.FPreloadGlobal;
    FPreloadParent = src.FPreloadParent;
    FPreloadRoot = src.FPreloadRoot;
    FPreloadSuper = src.FPreloadSuper;
    FPreloadThis = src.FPreloadThis;
    FSuppressArguments = src.FSuppressArguments;
    FSuppressSuper = src.FSuppressSuper;
    FSuppressThis = src.FSuppressThis;
    AssignField(src);
}

void TSWFActionDefineFunction2::ReadData(TBitsEngine& engine) {
    FFunctionName = engine.ReadString();
    // Each parameter takes at least a register byte and a name terminator, hence 2.
    const uint16_t count = ReadParamCount(engine, 2);
    FRegisterCount = engine.ReadByte();
    const uint8_t f1 = engine.ReadByte();
    const uint8_t f2 = engine.ReadByte();
    // These masks must match the ones WriteData packs into the first flags byte.
    FPreloadParent = (f1 & 0x80) != 0;
    FPreloadRoot = (f1 & 0x40) != 0;
    FSuppressSuper = (f1 & 0x20) != 0;
    FPreloadSuper = (f1 & 0x10) != 0;
    FSuppressArguments = (f1 & 0x08) != 0;
    FPreloadArguments = (f1 & 0x04) != 0;
    FSuppressThis = (f1 & 0x02) != 0;
    FPreloadThis = (f1 & 0x01) != 0;
    FPreloadGlobal = (f2 & 0x01) != 0;
    FParams.clear();
    for (uint16_t i = 0; i < count; ++i) {
        TSWFFunctionParam p;
        p.Register = engine.ReadByte();
        p.Name = engine.ReadString();
        FParams.push_back(p);
    }
    SetCodeSize(engine.ReadWord());
}

void TSWFActionDefineFunction2::WriteData(TBitsEngine& engine) {
    if (FParams.size() > UINT16_MAX) throw EWriteError("Too many function parameters");
    WriteNullTerminated(engine, FFunctionName);
    engine.WriteWord(uint16_t(FParams.size()));
    engine.WriteByte(FRegisterCount);
    engine.WriteByte(uint8_t((FPreloadParent ? 0x80 : 0) | (FPreloadRoot ? 0x40 : 0) |
                             (FSuppressSuper ? 0x20 : 0) | (FPreloadSuper ? 0x10 : 0) |
                             (FSuppressArguments ? 0x08 : 0) | (FPreloadArguments ? 0x04 : 0) |
                             (FSuppressThis ? 0x02 : 0) | (FPreloadThis ? 0x01 : 0)));
    // Only the lowest bit of the second flags byte is used, and it is written as 0 or 1.
    engine.WriteByte(FPreloadGlobal ? 0x01 : 0);
    for (const TSWFFunctionParam& p : FParams) {
        engine.WriteByte(p.Register);
        WriteNullTerminated(engine, p.Name);
    }
    WriteField(engine);
}

// --- Try ---------------------------------------------------------------------

namespace {
constexpr uint8_t kTryCatchInRegister = 0x04;
constexpr uint8_t kTryFinallyBlock = 0x02;
constexpr uint8_t kTryCatchBlock = 0x01;
}  // namespace

TSWFMarkerSlot& TSWFActionTry::Slot(size_t i) {
    // Index 0 is try and 1 is catch; every other index falls through to finally.
    if (i == 0) return FTryMarker;
    if (i == 1) return FCatchMarker;
    return FFinallyMarker;
}

TSWFOffsetMarker* TSWFActionTry::MarkerAt(size_t i) const {
    if (i == 0) return FTryMarker.Peek();
    if (i == 1) return FCatchMarker.Peek();
    return FFinallyMarker.Peek();
}

void TSWFActionTry::LinkMarker(size_t i, TSWFOffsetMarker* marker) { Slot(i).Link(marker); }

void TSWFActionTry::Assign(const TSWFAction& source) {
    const auto& src = SourceAs<TSWFActionTry>(source);
    TSWFAction::Assign(src);
    FCatchBlock = src.FCatchBlock;
    FCatchInRegister = src.FCatchInRegister;
    FFinallyBlock = src.FFinallyBlock;
    FCatchName = src.FCatchName;
    FCatchRegister = src.FCatchRegister;
    FSizesKnown = src.FSizesKnown;
    // The sizes are copied only when known. Labels are never copied, so the copy's unknown sizes
    // come from its own slots.
    if (FSizesKnown) {
        FTrySize = src.FTrySize;
        FCatchSize = src.FCatchSize;
        FFinallySize = src.FFinallySize;
    }
}

void TSWFActionTry::ReadData(TBitsEngine& engine) {
    const uint8_t flags = engine.ReadByte();
    FCatchInRegister = (flags & kTryCatchInRegister) != 0;
    FFinallyBlock = (flags & kTryFinallyBlock) != 0;
    FCatchBlock = (flags & kTryCatchBlock) != 0;
    // Reading any size sets SizesKnown, so an action read from a file always has known sizes.
    SetTrySize(engine.ReadWord());
    SetCatchSize(engine.ReadWord());
    SetFinallySize(engine.ReadWord());
    // Exactly one of register or name is read, chosen by the flag, and WriteData chooses the same
    // way.
    if (FCatchInRegister)
        FCatchRegister = engine.ReadByte();
    else
        FCatchName = engine.ReadString();
}

// Sizes from labels: the try block from the end of this action to the try
// label, the catch block from there to the catch label, the finally block
// from the end of the catch block (or of the try block without one) to the
// finally label. A block without its flag writes 0.
void TSWFActionTry::WriteData(TBitsEngine& engine) {
    // The name is cut at its first NUL, so the length counted below matches the bytes written.
    const std::string name = FCatchName.substr(0, FCatchName.find('\0'));
    // 7 is the flags byte plus three size words. For example, a catch name "e" gives 7 + 2 = 9.
    const int64_t dataLength = 7 + (FCatchInRegister ? 1 : int64_t(name.size()) + 1);
    // The end must be known before the sizes are written, because the fields are not the last
    // data; with a start of 100 and name "e", end is 112.
    const int64_t end = FStartPosition + kActionHeader + dataLength;
    engine.WriteByte(uint8_t((FCatchInRegister ? kTryCatchInRegister : 0) |
                             (FFinallyBlock ? kTryFinallyBlock : 0) |
                             (FCatchBlock ? kTryCatchBlock : 0)));
    TSWFOffsetMarker* tryMarker = FTryMarker.Peek();
    // When a block's flag is off its label is ignored, so a missing catch makes the finally size
    // count from the try label.
    TSWFOffsetMarker* catchMarker = FCatchBlock ? FCatchMarker.Peek() : nullptr;
    TSWFOffsetMarker* finallyMarker = FFinallyBlock ? FFinallyMarker.Peek() : nullptr;
    WriteBranchField(engine, FSizesKnown, FTrySize, tryMarker,
                     FieldPosition(FStartPosition, engine), end);
    // Known sizes are written as they are even when their flag is off.
    if (FCatchBlock || FSizesKnown)
        WriteBranchField(engine, FSizesKnown, FCatchSize, catchMarker,
                         FieldPosition(FStartPosition, engine), end, tryMarker);
    else
        engine.WriteWord(0);
    const TSWFOffsetMarker* finallyBase = catchMarker ? catchMarker : tryMarker;
    if (FFinallyBlock || FSizesKnown)
        WriteBranchField(engine, FSizesKnown, FFinallySize, finallyMarker,
                         FieldPosition(FStartPosition, engine), end, finallyBase);
    else
        engine.WriteWord(0);
    if (FCatchInRegister)
        engine.WriteByte(FCatchRegister);
    else
        WriteNullTerminated(engine, name);
}

void TSWFActionTry::WriteToStream(TBitsEngine& engine) {
    // The start must be set before the base writes the header and calls WriteData, which reads it.
    FStartPosition = engine.Stream().Position();
    TSWFAction7::WriteToStream(engine);
}

// --- placing labels in a list read from a file ---------------------------------

namespace {

// Walks from the action at `from` (the branch, or the label a block starts
// at) over d bytes and puts the slot's marker there. Returns the index of
// the marker, or -1 when the offset lands off a boundary or outside.
int64_t PlaceOne(TSWFActionList& list, size_t from, int64_t d, TSWFMarkerSlot& slot,
                 int& counter) {
    TSWFOffsetMarker& marker = slot.Get();
    // Labels placed from read offsets stay inactive, as the branch keeps its own value.
    marker.SetActive(false);
    // A zero offset gets no label and also returns -1, and a marker that is already in the list is
    // not placed again.
    if (d == 0 || marker.InList()) return -1;
    int64_t rest = d;
    int64_t j = int64_t(from);
    int64_t at = -1;
    if (d > 0) {
        // A forward offset counts from the end of the branch: it subtracts the sizes of the
        // actions after `from` until the offset is used up or the list ends.
        while (rest > 0 && j + 1 < int64_t(list.Count())) {
            ++j;
            rest -= ActionSize(list[size_t(j)]);
        }
        // For example, from 5 with d = 7, and actions 6 and 7 of sizes 3 and 4, rest reaches 0 at
        // j = 7, so the label goes in before action 8.
        if (rest == 0) at = j + 1;
    } else {
        // Starting one past `from` makes a backward walk count the branch itself first. A 5-byte
        // Jump at 5 with d = -5 puts its label before the Jump.
        j = int64_t(from) + 1;
        while (rest < 0 && j > 0) {
            --j;
            rest += ActionSize(list[size_t(j)]);
        }
        if (rest == 0) at = j;
    }
    if (at < 0) {
        // The label keeps a name that shows the bad offset, but it is not inserted.
        marker.SetLabelName("Error Size offset: " + std::to_string(d));
        return -1;
    }
    // The counter advances only for labels that are placed.
    marker.SetLabelName("label " + std::to_string(++counter));
    list.InsertLabel(size_t(at), slot);
    return at;
}

}  // namespace

void PlaceBranchLabels(TSWFActionList& list, size_t index, int& counter) {
    TSWFAction& action = list[index];
    switch (action.ActionCode()) {
    case actJump:
    case actIf: {
        auto& jump = static_cast<TSWFActionJump&>(action);
        // If derives from Jump, so both codes can be cast to it. Only offsets read from the file
        // are placed.
        if (jump.OffsetKnown()) PlaceOne(list, index, jump.Offset(), jump.MarkerSlot(), counter);
        break;
    }
    case actWith: {
        auto& with = static_cast<TSWFActionWith&>(action);
        if (with.SizeKnown()) PlaceOne(list, index, with.Size(), with.MarkerSlot(), counter);
        break;
    }
    case actDefineFunction: {
        auto& f = static_cast<TSWFActionDefineFunction&>(action);
        if (f.CodeSizeKnown()) PlaceOne(list, index, f.CodeSize(), f.MarkerSlot(), counter);
        break;
    }
    case actDefineFunction2: {
        auto& f = static_cast<TSWFActionDefineFunction2&>(action);
        if (f.CodeSizeKnown()) PlaceOne(list, index, f.CodeSize(), f.MarkerSlot(), counter);
        break;
    }
    case actTry: {
        auto& t = static_cast<TSWFActionTry&>(action);
        // Unknown sizes mean the labels come from code, not from this walk.
        if (!t.SizesKnown()) break;
        // Each block starts where the one before it ends; an empty block
        // ends where it starts.
        int64_t from = int64_t(index);
        const int64_t tryAt = PlaceOne(list, size_t(from), t.TrySize(), t.TryMarkerSlot(), counter);
        if (t.TrySize() != 0) {
            // If a block's end cannot be found, the later blocks have no start, so placing stops.
            if (tryAt < 0) break;
            from = tryAt;
        }
        if (t.CatchBlock()) {
            const int64_t at =
                PlaceOne(list, size_t(from), t.CatchSize(), t.CatchMarkerSlot(), counter);
            if (t.CatchSize() != 0) {
                if (at < 0) break;
                from = at;
            }
        }
        // The finally size counts from the end of the last block that was placed, or from the Try
        // action itself when all blocks before it are empty.
        if (t.FinallyBlock()) PlaceOne(list, size_t(from), t.FinallySize(), t.FinallyMarkerSlot(), counter);
        break;
    }
    default:
        break;
    }
}

}  // namespace qv
