/*
 * Writes action records and copies their fields between actions of the same class. WriteActions
 * resets every label and then writes each action in order. Ordinary actions write their code and,
 * from 0x80 on, a length word and data built in a memory stream. The raw byte-code pseudo-action
 * writes its bytes, and a marker writes nothing. Markers resolve branch offsets: a branch written
 * after its label gets the offset at once, while one written before leaves a zero placeholder that
 * the label patches when it is reached. TSWFMarkerSlot moves a marker's ownership from its branch
 * to the list.
 */
#include "swf/actions/SWFAction.h"

#include <algorithm>
#include <string>
#include <typeinfo>

#include "platform/Exceptions.h"
#include "platform/Stream.h"

namespace qv {

void ThrowWrongActionSource(const TSWFAction& target, const TSWFAction& source) {
    throw Exception(std::string("Cannot assign action ") + typeid(source).name() + " to " +
                    typeid(target).name());
}

// --- TSWFAction --------------------------------------------------------------

void TSWFAction::Assign(const TSWFAction& source) {
    // Only the length is copied; SourceAs raises when the source's action code differs.
    FLength = SourceAs<TSWFAction>(source).FLength;
}

void TSWFAction::ReadData(TBitsEngine& engine) {
    // Passes over the data, moving no farther than the engine holds.
    engine.Stream().Seek(engine.ClampToRemaining(FLength), TSeekOrigin::soCurrent);
}

void TSWFAction::WriteData(TBitsEngine&) {}

void TSWFAction::WriteToStream(TBitsEngine& engine) {
    engine.WriteByte(FActionCode);
    if (FActionCode < kActionHasData) return;
    // The length word comes before the data, so the data is first written to a memory stream, and
    // its bits are flushed before its size is read.
    TMemoryStream data;
    {
        TBitsEngine dataEngine(data);
        WriteData(dataEngine);
        dataEngine.FlushBits(true);
    }
    // The length field is 16 bits, so more than 65535 bytes of data raises instead of wrapping.
    if (data.Size() > UINT16_MAX)
        throw EWriteError("Data of action " + std::to_string(FActionCode) + " too long: " +
                          std::to_string(data.Size()) + " bytes");
    // Length now holds the written size, which ActionSize uses.
    FLength = uint16_t(data.Size());
    engine.WriteWord(FLength);
    if (FLength > 0) engine.Stream().WriteBuffer(data.Memory(), FLength);
}

// --- TSWFActionByteCode ------------------------------------------------------

void TSWFActionByteCode::Assign(const TSWFAction& source) {
    const auto& src = SourceAs<TSWFActionByteCode>(source);
    TSWFAction::Assign(src);
    FData = src.FData;
}

void TSWFActionByteCode::WriteData(TBitsEngine& engine) {
    if (FData.size() > UINT16_MAX)
        SetLength(UINT16_MAX);
    else
        SetLength(uint16_t(FData.size()));
    if (!FData.empty()) engine.Stream().WriteBuffer(FData.data(), int64_t(FData.size()));
}

// No code byte or length word: the raw bytes are the whole output.
void TSWFActionByteCode::WriteToStream(TBitsEngine& engine) { WriteData(engine); }

// --- TSWFOffsetMarker --------------------------------------------------------

void TSWFOffsetMarker::Assign(const TSWFAction& source) {
    // Only the label settings are copied; the mark position, pending placeholders and InList
    // belong to one write or one list and start fresh in the copy.
    const auto& src = SourceAs<TSWFOffsetMarker>(source);
    TSWFAction::Assign(src);
    FBackward = src.FBackward;
    FActive = src.FActive;
    FLabelName = src.FLabelName;
    FFieldSize = src.FFieldSize;
}

void TSWFOffsetMarker::ResetWrite() {
    FMarkPosition = -1;
    FPending.clear();
}

namespace {

void PutOffset(TStream& stream, int64_t value, uint8_t fieldSize) {
    const int64_t lo = fieldSize == 2 ? INT16_MIN : INT32_MIN;
    const int64_t hi = fieldSize == 2 ? INT16_MAX : INT32_MAX;
    if (value < lo || value > hi)
        throw EWriteError("Branch offset " + std::to_string(value) + " does not fit its " +
                          std::to_string(fieldSize) + "-byte field");
    // Two's complement, low byte first, cut to the field: -5 in 2 bytes is FB FF.
    const uint32_t v = uint32_t(int32_t(value));
    const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    stream.WriteBuffer(b, fieldSize);
}

}  // namespace

// A label written before the branch gives the (negative) offset at once;
// a label still to come gets a zero placeholder that the label fills in
// when it is written.
void TSWFOffsetMarker::WriteOffsetField(TBitsEngine& engine, int64_t fieldPosition,
                                        int64_t basePosition, const TSWFOffsetMarker* baseMarker) {
    if (FActive && FMarkPosition >= 0) {
        FBackward = true;
        // A backward branch with its label at 100 and its base at 130 gets -30. A base marker must
        // already have been written.
        const int64_t base = baseMarker ? baseMarker->FMarkPosition : basePosition;
        if (base < 0) throw EWriteError("Branch label written before the block it ends");
        PutOffset(engine.Stream(), FMarkPosition - base, FFieldSize);
        return;
    }
    // Inactive labels and labels to come: a placeholder of zeros keeps the
    // record layout valid.
    if (FActive) {
        FBackward = false;
        // For a forward branch, the field's position in the real stream and its base are kept, so
        // this label's WriteData can fill in the zeros.
        FPending.push_back({fieldPosition, basePosition, baseMarker});
    }
    PutOffset(engine.Stream(), 0, FFieldSize);
}

void TSWFOffsetMarker::Patch(TStream& stream, const TFixup& f) const {
    const int64_t base = f.BaseMarker ? f.BaseMarker->FMarkPosition : f.BasePosition;
    if (base < 0) throw EWriteError("Branch label written before the block it ends");
    const int64_t back = stream.Position();
    // The stream must allow repositioning, and the position is restored so writing goes on after
    // the label. A field at 200 with its base at 202 and the label at 250 gets 48.
    stream.SetPosition(f.FieldPosition);
    PutOffset(stream, FMarkPosition - base, FFieldSize);
    stream.SetPosition(back);
}

void TSWFOffsetMarker::WriteData(TBitsEngine& engine) {
    FInList = true;
    // InList is set even for inactive labels, which record no position and leave their
    // placeholders at zero.
    if (!FActive) return;
    FMarkPosition = engine.Stream().Position();
    // Every branch written earlier is patched now; a base marker used by a fixup must have been
    // written by this point, or Patch raises.
    for (const TFixup& f : FPending) Patch(engine.Stream(), f);
    FPending.clear();
}

void TSWFOffsetMarker::WriteToStream(TBitsEngine& engine) { WriteData(engine); }

// --- TSWFMarkerSlot ----------------------------------------------------------

TSWFOffsetMarker& TSWFMarkerSlot::Get() {
    // Created on demand and owned by the slot until a list takes it.
    if (!FMarker) {
        FOwned = std::make_unique<TSWFOffsetMarker>();
        FMarker = FOwned.get();
    }
    return *FMarker;
}

std::unique_ptr<TSWFOffsetMarker> TSWFMarkerSlot::Take() {
    Get();
    // FOwned is empty once the marker has been taken or linked, so one marker cannot go into two
    // lists.
    if (!FOwned) throw Exception("Branch label is already in a list");
    return std::move(FOwned);
}

void TSWFMarkerSlot::Link(TSWFOffsetMarker* marker) {
    // Any marker the slot still owns is destroyed here.
    FOwned.reset();
    FMarker = marker;
}

// --- TSWFActionList ----------------------------------------------------------

void TSWFActionList::Insert(size_t index, std::unique_ptr<TSWFAction> action) {
    // An index equal to Count() appends.
    if (index > FItems.size())
        throw Exception("Action list index out of bounds (" + std::to_string(index) + ")");
    FItems.insert(FItems.begin() + int64_t(index), std::move(action));
}

TSWFOffsetMarker& TSWFActionList::InsertLabel(size_t index, TSWFMarkerSlot& slot) {
    if (index > FItems.size())
        throw Exception("Action list index out of bounds (" + std::to_string(index) + ")");
    std::unique_ptr<TSWFOffsetMarker> marker = slot.Take();
    // The reference is taken before the move empties the pointer.
    TSWFOffsetMarker& ref = *marker;
    ref.SetInList(true);
    FItems.insert(FItems.begin() + int64_t(index), std::move(marker));
    return ref;
}

int64_t TSWFActionList::IndexOf(const TSWFAction* action) const {
    for (size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i].get() == action) return int64_t(i);
    return -1;
}

uint8_t TSWFActionList::MinVersion() const {
    // Starts at 3, so an empty list reports 3.
    uint8_t v = 3;
    for (const auto& a : FItems) v = std::max(v, a->MinVersion());
    return v;
}

void TSWFActionList::WriteActions(TBitsEngine& engine) const {
    // Positions left from an earlier write would make a label look already written, so every
    // marker is reset before any action is written.
    for (const auto& a : FItems)
        if (a->ActionCode() == actOffsetMarker) static_cast<TSWFOffsetMarker&>(*a).ResetWrite();
    for (const auto& a : FItems) a->WriteToStream(engine);
}

uint32_t ActionSize(const TSWFAction& action) {
    if (action.ActionCode() == actOffsetMarker) return 0;
    if (action.ActionCode() == actByteCode)
        return uint32_t(static_cast<const TSWFActionByteCode&>(action).DataSize());
    if (action.ActionCode() < kActionHasData) return 1;
    // Code byte plus two length bytes plus Length: a Length of 5 gives 8.
    return uint32_t(action.Length()) + 3;
}

}  // namespace qv
