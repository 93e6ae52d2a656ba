// Actions that point at a place further on or back in their list: Jump,
// If, With, DefineFunction, DefineFunction2 and Try.
//
// Each offset or size is either known (set, or read from a file) and then
// written as it is, or taken from a label (TSWFOffsetMarker) put into the
// list, and then computed while the list is written. A branch with
// neither writes 0 in its field, so the record stays well formed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "swf/actions/SWFAction.h"

namespace qv {

// What Jump, If, With and both DefineFunctions share: one UI16 field (a
// branch offset, a block or a body size) that is either known or computed,
// while the list is written, from a label that ends its span.
template <class Base>
class TSWFBranchAction : public Base {
public:
    // The label, created on first use and owned until put into a list.
    TSWFOffsetMarker& Marker() { return FMarker.Get(); }
    TSWFMarkerSlot& MarkerSlot() { return FMarker; }
    int64_t StartPosition() const { return FStartPosition; }

    size_t MarkerCount() const override { return 1; }
    TSWFOffsetMarker* MarkerAt(size_t) const override { return FMarker.Peek(); }
    void LinkMarker(size_t, TSWFOffsetMarker* marker) override { FMarker.Link(marker); }
    bool OffsetsKnown() const override { return FFieldKnown; }
    void WriteToStream(TBitsEngine& engine) override {
        FStartPosition = engine.Stream().Position();
        Base::WriteToStream(engine);
    }

protected:
    explicit TSWFBranchAction(uint8_t code) : Base(code) {}

    uint16_t Field() const { return FField; }
    bool FieldKnown() const { return FFieldKnown; }
    void SetField(uint16_t value) {
        FField = value;
        FFieldKnown = true;
    }
    void SetFieldKnown(bool value) { FFieldKnown = value; }
    void AssignField(const TSWFBranchAction& source) {
        FFieldKnown = source.FFieldKnown;
        if (FFieldKnown) FField = source.FField;
    }
    // Writes the field as the next bytes of the action's data: the known
    // value, else the label's offset from the field's end, else 0.
    void WriteField(TBitsEngine& data);

private:
    uint16_t FField = 0;
    bool FFieldKnown = false;
    TSWFMarkerSlot FMarker;
    int64_t FStartPosition = 0;
};

// Jump (0x99): BranchOffset SI16, from the end of the action.
class TSWFActionJump : public TSWFBranchAction<TSWFAction4> {
public:
    TSWFActionJump() : TSWFBranchAction(actJump) {}
    void Assign(const TSWFAction& source) override;
    void ReadData(TBitsEngine& engine) override;
    void WriteData(TBitsEngine& engine) override;

    int16_t Offset() const { return int16_t(Field()); }
    // Stores the offset and sets OffsetKnown.
    void SetOffset(int16_t value) { SetField(uint16_t(value)); }
    bool OffsetKnown() const { return FieldKnown(); }
    void SetOffsetKnown(bool value) { SetFieldKnown(value); }

protected:
    explicit TSWFActionJump(uint8_t code) : TSWFBranchAction(code) {}
};

// If (0x9D): as Jump, taken when the value popped is true.
class TSWFActionIf : public TSWFActionJump {
public:
    TSWFActionIf() : TSWFActionJump(actIf) {}
};

// With (0x94): Size UI16, the bytes of the block that follows.
class TSWFActionWith : public TSWFBranchAction<TSWFAction5> {
public:
    TSWFActionWith() : TSWFBranchAction(actWith) {}
    void Assign(const TSWFAction& source) override;
    void ReadData(TBitsEngine& engine) override;
    void WriteData(TBitsEngine& engine) override;

    uint16_t Size() const { return Field(); }
    void SetSize(uint16_t value) { SetField(value); }
    bool SizeKnown() const { return FieldKnown(); }
    void SetSizeKnown(bool value) { SetFieldKnown(value); }
};

// DefineFunction (0x9B):
//   FunctionName STRING, NumParams UI16, NumParams × STRING,
//   CodeSize UI16 (bytes of the body that follows)
class TSWFActionDefineFunction : public TSWFBranchAction<TSWFAction5> {
public:
    TSWFActionDefineFunction() : TSWFBranchAction(actDefineFunction) {}
    void Assign(const TSWFAction& source) override;
    void ReadData(TBitsEngine& engine) override;
    void WriteData(TBitsEngine& engine) override;

    const std::string& FunctionName() const { return FFunctionName; }
    void SetFunctionName(const std::string& value) { FFunctionName = value; }
    std::vector<std::string>& Params() { return FParams; }
    const std::vector<std::string>& Params() const { return FParams; }
    uint16_t CodeSize() const { return Field(); }
    void SetCodeSize(uint16_t value) { SetField(value); }
    bool CodeSizeKnown() const { return FieldKnown(); }
    void SetCodeSizeKnown(bool value) { SetFieldKnown(value); }

private:
    std::string FFunctionName;
    std::vector<std::string> FParams;
};

// A parameter of DefineFunction2: its name and the register it is put in
// (0: none, the parameter is a variable).
struct TSWFFunctionParam {
    uint8_t Register = 0;
    std::string Name;
    bool operator==(const TSWFFunctionParam&) const = default;
};

// DefineFunction2 (0x8E):
//   FunctionName STRING, NumParams UI16, RegisterCount UI8,
//   flags UI8, most significant bit first: PreloadParent, PreloadRoot,
//     SuppressSuper, PreloadSuper, SuppressArguments, PreloadArguments,
//     SuppressThis, PreloadThis
//   flags UI8: 7 reserved bits, PreloadGlobal
//   NumParams × (Register UI8, Name STRING)
//   CodeSize UI16
class TSWFActionDefineFunction2 : public TSWFBranchAction<TSWFAction7> {
public:
    TSWFActionDefineFunction2() : TSWFBranchAction(actDefineFunction2) {}
    void Assign(const TSWFAction& source) override;
    void ReadData(TBitsEngine& engine) override;
    void WriteData(TBitsEngine& engine) override;

    const std::string& FunctionName() const { return FFunctionName; }
    void SetFunctionName(const std::string& value) { FFunctionName = value; }
    std::vector<TSWFFunctionParam>& Params() { return FParams; }
    const std::vector<TSWFFunctionParam>& Params() const { return FParams; }
    void AddParam(const std::string& name, uint8_t reg) { FParams.push_back({reg, name}); }
    uint8_t RegisterCount() const { return FRegisterCount; }
    void SetRegisterCount(uint8_t value) { FRegisterCount = value; }

    // Flags of the function's registers and variables.
    bool PreloadArguments() const { return FPreloadArguments; }
    void SetPreloadArguments(bool value) { FPreloadArguments = value; }
    bool PreloadGlobal() const { return FPreloadGlobal; }
    void SetPreloadGlobal(bool value) { FPreloadGlobal = value; }
    bool PreloadParent() const { return FPreloadParent; }
    void SetPreloadParent(bool value) { FPreloadParent = value; }
    bool PreloadRoot() const { return FPreloadRoot; }
    void SetPreloadRoot(bool value) { FPreloadRoot = value; }
    bool PreloadSuper() const { return FPreloadSuper; }
    void SetPreloadSuper(bool value) { FPreloadSuper = value; }
    bool PreloadThis() const { return FPreloadThis; }
    void SetPreloadThis(bool value) { FPreloadThis = value; }
    bool SuppressArguments() const { return FSuppressArguments; }
    void SetSuppressArguments(bool value) { FSuppressArguments = value; }
    bool SuppressSuper() const { return FSuppressSuper; }
    void SetSuppressSuper(bool value) { FSuppressSuper = value; }
    bool SuppressThis() const { return FSuppressThis; }
    void SetSuppressThis(bool value) { FSuppressThis = value; }

    uint16_t CodeSize() const { return Field(); }
    void SetCodeSize(uint16_t value) { SetField(value); }
    bool CodeSizeKnown() const { return FieldKnown(); }
    void SetCodeSizeKnown(bool value) { SetFieldKnown(value); }

private:
    std::string FFunctionName;
    std::vector<TSWFFunctionParam> FParams;
    uint8_t FRegisterCount = 0;
    bool FPreloadArguments = false;
    bool FPreloadGlobal = false;
    bool FPreloadParent = false;
    bool FPreloadRoot = false;
    bool FPreloadSuper = false;
    bool FPreloadThis = false;
    bool FSuppressArguments = false;
    bool FSuppressSuper = false;
    bool FSuppressThis = false;
};

// Try (0x8F):
//   flags UI8: 5 reserved bits, CatchInRegister, FinallyBlock, CatchBlock
//   TrySize UI16, CatchSize UI16, FinallySize UI16
//   CatchRegister UI8 when CatchInRegister, else CatchName STRING
// The try block follows the action; the catch block follows the try
// block, the finally block the catch block. Each size counts the bytes of
// its own block, so a label marks the end of each block.
class TSWFActionTry : public TSWFAction7 {
public:
    TSWFActionTry() : TSWFAction7(actTry) {}
    void Assign(const TSWFAction& source) override;
    void ReadData(TBitsEngine& engine) override;
    void WriteData(TBitsEngine& engine) override;
    void WriteToStream(TBitsEngine& engine) override;

    bool CatchBlock() const { return FCatchBlock; }
    bool CatchInRegister() const { return FCatchInRegister; }
    bool FinallyBlock() const { return FFinallyBlock; }
    const std::string& CatchName() const { return FCatchName; }
    uint8_t CatchRegister() const { return FCatchRegister; }
    void SetCatchBlock(bool value) { FCatchBlock = value; }
    void SetCatchInRegister(bool value) { FCatchInRegister = value; }
    void SetFinallyBlock(bool value) { FFinallyBlock = value; }
    void SetCatchName(const std::string& value) { FCatchName = value; }
    void SetCatchRegister(uint8_t value) { FCatchRegister = value; }

    uint16_t TrySize() const { return FTrySize; }
    uint16_t CatchSize() const { return FCatchSize; }
    uint16_t FinallySize() const { return FFinallySize; }
    // Each stores its size and sets SizesKnown.
    void SetTrySize(uint16_t value) {
        FTrySize = value;
        FSizesKnown = true;
    }
    void SetCatchSize(uint16_t value) {
        FCatchSize = value;
        FSizesKnown = true;
    }
    void SetFinallySize(uint16_t value) {
        FFinallySize = value;
        FSizesKnown = true;
    }
    bool SizesKnown() const { return FSizesKnown; }
    void SetSizesKnown(bool value) { FSizesKnown = value; }
    // Labels at the ends of the three blocks.
    TSWFOffsetMarker& TryMarker() { return FTryMarker.Get(); }
    TSWFOffsetMarker& CatchMarker() { return FCatchMarker.Get(); }
    TSWFOffsetMarker& FinallyMarker() { return FFinallyMarker.Get(); }
    TSWFMarkerSlot& TryMarkerSlot() { return FTryMarker; }
    TSWFMarkerSlot& CatchMarkerSlot() { return FCatchMarker; }
    TSWFMarkerSlot& FinallyMarkerSlot() { return FFinallyMarker; }
    int64_t StartPosition() const { return FStartPosition; }

    size_t MarkerCount() const override { return 3; }
    TSWFOffsetMarker* MarkerAt(size_t i) const override;
    void LinkMarker(size_t i, TSWFOffsetMarker* marker) override;
    bool OffsetsKnown() const override { return FSizesKnown; }

private:
    TSWFMarkerSlot& Slot(size_t i);

    bool FCatchBlock = false;
    bool FCatchInRegister = false;
    bool FFinallyBlock = false;
    std::string FCatchName;
    uint8_t FCatchRegister = 0;
    uint16_t FTrySize = 0;
    uint16_t FCatchSize = 0;
    uint16_t FFinallySize = 0;
    bool FSizesKnown = false;
    TSWFMarkerSlot FTryMarker;
    TSWFMarkerSlot FCatchMarker;
    TSWFMarkerSlot FFinallyMarker;
    int64_t FStartPosition = 0;
};

// Places the labels of the branch at `index` of a list read from a file,
// from the offsets and sizes it read; the labels are inactive (the
// offsets stay in the branch). `counter` numbers the labels of the list.
// A target off an action boundary or outside the list names the label
// "Error Size offset: " and the offset, and leaves it out of the list.
void PlaceBranchLabels(TSWFActionList& list, size_t index, int& counter);

}  // namespace qv
