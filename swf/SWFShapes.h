// Shape tags: DefineShape (code 2), DefineShape2 (22) and DefineShape3 (32),
// their fill and line styles and the shape records that draw them.
//
// Body (little-endian; bit fields most significant bit first):
//   ShapeID          u16
//   Bounds           RECT
//   FillStyles       count u8, or 0xFF then count u16; the styles
//   LineStyles       the same
//   NumFillBits      UB[4]
//   NumLineBits      UB[4]
//   shape records    bit-packed, ending with an end record (6 zero bits),
//                    then padded to a byte
// Colours are RGBA in DefineShape3 (HasAlpha), RGB otherwise.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "swf/SWFObject.h"
#include "swf/SWFRecords.h"
#include "swf/SWFTools.h"

namespace qv {

// Fill style types of the SWF file format.
enum TSWFFillType : uint8_t {
    fillSolid = 0x00,
    fillLinearGradient = 0x10,
    fillRadialGradient = 0x12,
    fillRepeatingBitmap = 0x40,
    fillClippedBitmap = 0x41,
    fillRepeatingBitmapHard = 0x42,  // not smoothed
    fillClippedBitmapHard = 0x43,    // not smoothed
};

// The five flags after a style change record's type bit, as one 5-bit
// field (new styles written first, move-to last); all clear: end of shape.
inline constexpr uint32_t scMoveTo = 0x01;
inline constexpr uint32_t scFillStyle0 = 0x02;
inline constexpr uint32_t scFillStyle1 = 0x04;
inline constexpr uint32_t scLineStyle = 0x08;
inline constexpr uint32_t scNewStyles = 0x10;

// Gradients hold 1 to this many entries.
constexpr uint8_t kSWFMaxGradientEntries = 8;
// Most styles one table can hold: the bit width of the count has to fit the
// 4-bit NumFillBits / NumLineBits field.
constexpr uint32_t kSWFMaxStylesPerTable = 32767;

// --- fill and line styles --------------------------------------------------

class TSWFFillStyle {
public:
    TSWFFillStyle(const TSWFFillStyle&) = delete;
    TSWFFillStyle& operator=(const TSWFFillStyle&) = delete;
    virtual ~TSWFFillStyle() = default;

    bool HasAlpha() const { return FHasAlpha; }
    void SetHasAlpha(bool value) { FHasAlpha = value; }
    uint8_t FillType() const { return FFillType; }
    void SetFillType(uint8_t value) { FFillType = value; }

    // Copies HasAlpha and FillType, then the class's own fields. The source
    // must be of the same class; otherwise qv::Exception.
    virtual void Assign(const TSWFFillStyle& source);
    // The fields after the type byte (which the shape reads to choose the
    // class); colours as RGBA when HasAlpha.
    virtual void ReadFromStream(TBitsEngine& engine) = 0;
    // The type byte and the fields.
    virtual void WriteToStream(TBitsEngine& engine) = 0;

protected:
    explicit TSWFFillStyle(uint8_t fillType) : FFillType(fillType) {}
    // Throws unless source is exactly this object's class.
    void CheckSameClass(const TSWFFillStyle& source) const;

private:
    bool FHasAlpha = false;
    uint8_t FFillType = 0;
};

// Solid fill: type 0x00, colour RGB or RGBA.
class TSWFColorFill : public TSWFFillStyle {
public:
    TSWFColorFill() : TSWFFillStyle(fillSolid) {}

    TSWFRGBA& Color() { return FColor; }
    const TSWFRGBA& Color() const { return FColor; }

    void Assign(const TSWFFillStyle& source) override;
    void ReadFromStream(TBitsEngine& engine) override;
    void WriteToStream(TBitsEngine& engine) override;

private:
    TSWFRGBA FColor{false};
};

// Gradient fill: type 0x10 (linear) or 0x12 (radial), MATRIX, entry count
// u8, then per entry the ratio u8 and the colour. Entries are numbered 1 to
// Count; a fresh gradient has two (ratios 0 and 255).
class TSWFGradientFill : public TSWFFillStyle {
public:
    TSWFGradientFill();

    uint8_t Count() const { return FCount; }
    // 1 to 8; anything else raises qv::Exception.
    void SetCount(uint8_t value);
    // Entry colours, created on first use; index 1 to 8, else qv::Exception.
    TSWFRGBA& Colors(int index);
    uint8_t Ratios(int index) const;
    void SetRatios(int index, uint8_t value);
    TSWFMatrix& Matrix() { return FMatrix; }
    const TSWFMatrix& Matrix() const { return FMatrix; }

    void Assign(const TSWFFillStyle& source) override;
    // A count outside 1..8 raises EReadError.
    void ReadFromStream(TBitsEngine& engine) override;
    void WriteToStream(TBitsEngine& engine) override;

private:
    static size_t Slot(int index);

    std::array<std::unique_ptr<TSWFRGBA>, kSWFMaxGradientEntries> FColors;
    uint8_t FCount = 2;
    TSWFMatrix FMatrix;
    std::array<uint8_t, kSWFMaxGradientEntries> FRatios{};
};

// Bitmap fill: type 0x40..0x43, bitmap character ID u16, MATRIX.
class TSWFImageFill : public TSWFFillStyle {
public:
    TSWFImageFill() : TSWFFillStyle(fillClippedBitmap) {}

    uint16_t BitmapID() const { return FBitmapID; }
    void SetBitmapID(uint16_t value) { FBitmapID = value; }
    TSWFMatrix& Matrix() { return FMatrix; }
    const TSWFMatrix& Matrix() const { return FMatrix; }

    void Assign(const TSWFFillStyle& source) override;
    void ReadFromStream(TBitsEngine& engine) override;
    void WriteToStream(TBitsEngine& engine) override;

private:
    uint16_t FBitmapID = 0;
    TSWFMatrix FMatrix;
};

// Line style: width u16 (twips), colour RGBA when the colour HasAlpha,
// else RGB.
class TSWFLineStyle {
public:
    TSWFLineStyle() = default;
    TSWFLineStyle(const TSWFLineStyle&) = delete;
    TSWFLineStyle& operator=(const TSWFLineStyle&) = delete;

    TSWFRGBA& Color() { return FColor; }
    const TSWFRGBA& Color() const { return FColor; }
    uint16_t Width() const { return FWidth; }
    void SetWidth(uint16_t value) { FWidth = value; }

    void Assign(const TSWFLineStyle& source);
    void ReadFromStream(TBitsEngine& engine, bool hasAlpha);
    void WriteToStream(TBitsEngine& engine);

private:
    TSWFRGBA FColor{false};
    uint16_t FWidth = 0;
};

using TSWFFillStyleList = std::vector<std::unique_ptr<TSWFFillStyle>>;
using TSWFLineStyleList = std::vector<std::unique_ptr<TSWFLineStyle>>;

// A new fill of the class its type selects (0x00 colour; 0x10, 0x12
// gradient; 0x40..0x43 image) with that type; nullptr for any other type.
std::unique_ptr<TSWFFillStyle> CreateFillStyle(uint8_t fillType);
// A deep copy; a FillType that selects no class (or another class than the
// source's) raises qv::Exception.
std::unique_ptr<TSWFFillStyle> CloneFillStyle(const TSWFFillStyle& source);

// --- shape records -----------------------------------------------------------

enum TSWFShapeRecordKind : uint8_t {
    rkEndShape = 0,
    rkStyleChange = 1,
    rkStraightEdge = 2,
    rkCurvedEdge = 3,
};

class TSWFShapeRecord {
public:
    TSWFShapeRecord(const TSWFShapeRecord&) = delete;
    TSWFShapeRecord& operator=(const TSWFShapeRecord&) = delete;
    virtual ~TSWFShapeRecord() = default;

    uint8_t RecordKind() const { return FRecordKind; }

    // Copies the class's own fields; the source must be of the same class,
    // otherwise qv::Exception.
    virtual void Assign(const TSWFShapeRecord& source);
    // Bit fields only; the shape pads after its last record.
    virtual void WriteToStream(TBitsEngine& engine) = 0;

protected:
    explicit TSWFShapeRecord(uint8_t kind) : FRecordKind(kind) {}

private:
    uint8_t FRecordKind;
};

using TSWFShapeRecordList = std::vector<std::unique_ptr<TSWFShapeRecord>>;

// ENDSHAPERECORD: TypeFlag 0 and five zero state flags.
class TSWFEndShapeRecord : public TSWFShapeRecord {
public:
    TSWFEndShapeRecord() : TSWFShapeRecord(rkEndShape) {}
    void WriteToStream(TBitsEngine& engine) override;
};

// STRAIGHTEDGERECORD: TypeFlag 1, StraightFlag 1, NumBits - 2 (UB[4]),
// GeneralLineFlag; general: DeltaX, DeltaY (SB[NumBits]); otherwise
// VertLineFlag and the one non-zero delta. Deltas are twips, at most 65535
// in magnitude; larger ones raise EWriteError. A zero edge writes nothing.
class TSWFStraightEdgeRecord : public TSWFShapeRecord {
public:
    TSWFStraightEdgeRecord() : TSWFShapeRecord(rkStraightEdge) {}
    TSWFStraightEdgeRecord(int32_t dx, int32_t dy)
        : TSWFShapeRecord(rkStraightEdge), FDeltaX(dx), FDeltaY(dy) {}

    int32_t DeltaX() const { return FDeltaX; }
    int32_t DeltaY() const { return FDeltaY; }
    void SetDeltaX(int32_t value) { FDeltaX = value; }
    void SetDeltaY(int32_t value) { FDeltaY = value; }

    void Assign(const TSWFShapeRecord& source) override;
    void WriteToStream(TBitsEngine& engine) override;

protected:
    explicit TSWFStraightEdgeRecord(uint8_t kind) : TSWFShapeRecord(kind) {}

private:
    int32_t FDeltaX = 0;
    int32_t FDeltaY = 0;
};

// STYLECHANGERECORD: TypeFlag 0, StateNewStyles, StateLineStyle,
// StateFillStyle1, StateFillStyle0, StateMoveTo;
//   [MoveBits UB[5], MoveDeltaX, MoveDeltaY SB[MoveBits]]
//   [FillStyle0 UB[FillBits]] [FillStyle1 UB[FillBits]] [LineStyle UB[LineBits]]
//   [padding, fill table, line table, NumFillBits UB[4], NumLineBits UB[4]]
// DeltaX and DeltaY hold the move-to point (twips). Style indices are
// 1-based, 0 = none.
class TSWFStyleChangeRecord : public TSWFStraightEdgeRecord {
public:
    TSWFStyleChangeRecord() : TSWFStraightEdgeRecord(rkStyleChange) {}

    uint8_t FillBits() const { return FFillBits; }
    uint8_t LineBits() const { return FLineBits; }
    void SetFillBits(uint8_t value) { FFillBits = value; }
    void SetLineBits(uint8_t value) { FLineBits = value; }
    uint16_t FillStyle0() const { return FFillStyle0; }
    uint16_t FillStyle1() const { return FFillStyle1; }
    uint16_t LineStyle() const { return FLineStyle; }
    // Each stores the index and sets its state flag.
    void SetFillStyle0(uint16_t index);
    void SetFillStyle1(uint16_t index);
    void SetLineStyle(uint16_t index);

    // The new style tables; each call sets StateNewStyles.
    TSWFFillStyleList& GetNewFillStyles();
    TSWFLineStyleList& GetNewLineStyles();
    const TSWFFillStyleList& NewFillStyles() const { return FNewFillStyles; }
    const TSWFLineStyleList& NewLineStyles() const { return FNewLineStyles; }

    bool StateFillStyle0() const { return FStateFillStyle0; }
    bool StateFillStyle1() const { return FStateFillStyle1; }
    bool StateLineStyle() const { return FStateLineStyle; }
    bool StateMoveTo() const { return FStateMoveTo; }
    bool StateNewStyles() const { return FStateNewStyles; }
    void SetStateFillStyle0(bool value) { FStateFillStyle0 = value; }
    void SetStateFillStyle1(bool value) { FStateFillStyle1 = value; }
    void SetStateLineStyle(bool value) { FStateLineStyle = value; }
    void SetStateMoveTo(bool value) { FStateMoveTo = value; }
    void SetStateNewStyles(bool value) { FStateNewStyles = value; }
    bool HasAlpha() const { return FHasAlpha; }
    void SetHasAlpha(bool value) { FHasAlpha = value; }

    // Move point, bit widths, indices, state flags, HasAlpha, and deep
    // copies of the new styles when StateNewStyles.
    void Assign(const TSWFShapeRecord& source) override;
    // With new styles, FillBits and LineBits afterwards hold the widths of
    // the new tables. A move point of 2^30 or more in magnitude, or an
    // index that does not fit its width, raises EWriteError.
    void WriteToStream(TBitsEngine& engine) override;

private:
    uint8_t FFillBits = 0;
    uint8_t FLineBits = 0;
    uint16_t FFillStyle0 = 0;
    uint16_t FFillStyle1 = 0;
    uint16_t FLineStyle = 0;
    TSWFFillStyleList FNewFillStyles;
    TSWFLineStyleList FNewLineStyles;
    bool FStateFillStyle0 = false;
    bool FStateFillStyle1 = false;
    bool FStateLineStyle = false;
    bool FStateMoveTo = false;
    bool FStateNewStyles = false;
    bool FHasAlpha = false;
};

// CURVEDEDGERECORD: TypeFlag 1, StraightFlag 0, NumBits - 2 (UB[4]),
// ControlDeltaX, ControlDeltaY, AnchorDeltaX, AnchorDeltaY (SB[NumBits]).
// Same range as a straight edge; all four 0 writes nothing.
class TSWFCurvedEdgeRecord : public TSWFShapeRecord {
public:
    TSWFCurvedEdgeRecord() : TSWFShapeRecord(rkCurvedEdge) {}
    TSWFCurvedEdgeRecord(int32_t controlDX, int32_t controlDY, int32_t anchorDX, int32_t anchorDY)
        : TSWFShapeRecord(rkCurvedEdge), FAnchorDeltaX(anchorDX), FAnchorDeltaY(anchorDY),
          FControlDeltaX(controlDX), FControlDeltaY(controlDY) {}

    int32_t AnchorDeltaX() const { return FAnchorDeltaX; }
    int32_t AnchorDeltaY() const { return FAnchorDeltaY; }
    int32_t ControlDeltaX() const { return FControlDeltaX; }
    int32_t ControlDeltaY() const { return FControlDeltaY; }
    void SetAnchorDeltaX(int32_t value) { FAnchorDeltaX = value; }
    void SetAnchorDeltaY(int32_t value) { FAnchorDeltaY = value; }
    void SetControlDeltaX(int32_t value) { FControlDeltaX = value; }
    void SetControlDeltaY(int32_t value) { FControlDeltaY = value; }

    void Assign(const TSWFShapeRecord& source) override;
    void WriteToStream(TBitsEngine& engine) override;

private:
    int32_t FAnchorDeltaX = 0;
    int32_t FAnchorDeltaY = 0;
    int32_t FControlDeltaX = 0;
    int32_t FControlDeltaY = 0;
};

// A new record of that kind; nullptr for an unknown kind.
std::unique_ptr<TSWFShapeRecord> CreateShapeRecord(uint8_t kind);
std::unique_ptr<TSWFShapeRecord> CloneShapeRecord(const TSWFShapeRecord& source);

// --- shape tags --------------------------------------------------------------

// DefineShape (code 2, RGB colours). The same body is written under code 22
// (DefineShape2, RGB) or 32 (DefineShape3, RGBA) when TagID is set so and
// HasAlpha follows.
class TSWFDefineShape : public TSWFObject {
public:
    TSWFDefineShape() : TSWFDefineShape(tagDefineShape, false) {}

    TSWFShapeRecordList& Records() { return FRecords; }
    const TSWFShapeRecordList& Records() const { return FRecords; }
    TSWFFillStyleList& FillStyles() { return FFillStyles; }
    const TSWFFillStyleList& FillStyles() const { return FFillStyles; }
    bool HasAlpha() const { return FHasAlpha; }
    void SetHasAlpha(bool value) { FHasAlpha = value; }
    TSWFLineStyleList& LineStyles() { return FLineStyles; }
    const TSWFLineStyleList& LineStyles() const { return FLineStyles; }
    TSWFRect& Bounds() { return FBounds; }
    const TSWFRect& Bounds() const { return FBounds; }
    uint16_t ShapeID() const { return FShapeID; }
    void SetShapeID(uint16_t value) { FShapeID = value; }

    // The record at that position; an index outside the list raises
    // qv::Exception.
    TSWFShapeRecord& GetRecord(size_t index) const;

    // Becomes a deep copy of the source's ShapeID, Bounds, HasAlpha, records
    // and styles (what it held before is dropped).
    void Assign(const TBasedSWFObject& source) override;
    // Reads exactly BodySize bytes and parses the shape inside them; records
    // that run past the body raise EReadError. Codes 2 and 22 read RGB,
    // code 32 RGBA colours (HasAlpha follows the code).
    void ReadBody(TBitsEngine& engine) override;
    // Sets HasAlpha and bit widths on the styles and style-change records
    // it writes (and may clear their state flags, see the writer).
    void WriteBody(TBitsEngine& engine) override;

protected:
    TSWFDefineShape(uint16_t tagID, bool hasAlpha) : TSWFObject(tagID), FHasAlpha(hasAlpha) {}

private:
    void ParseBody(TBitsEngine& engine, bool hasAlpha);

    TSWFShapeRecordList FRecords;
    TSWFFillStyleList FFillStyles;
    bool FHasAlpha = false;
    TSWFLineStyleList FLineStyles;
    TSWFRect FBounds;
    uint16_t FShapeID = 0;
};

// DefineShape3 (code 32): RGBA colours.
class TSWFDefineShape3 : public TSWFDefineShape {
public:
    TSWFDefineShape3() : TSWFDefineShape(tagDefineShape3, true) {}
    uint8_t MinVersion() const override { return 3; }
};

}  // namespace qv
