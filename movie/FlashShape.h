// TFlashShape: a shape character written as DefineShape2 (or DefineShape3
// with alpha), and TFlashEdges, the pen that adds its records.
#pragma once

#include <cstdint>
#include <memory>

#include "movie/FlashObject.h"
#include "swf/SWFRecords.h"
#include "swf/SWFShapes.h"

namespace qv {

// Most straight-edge records one LineBy may split a line into.
constexpr int64_t kMaxFlashEdgeParts = 255;
// Longest straight-edge record, in twips.
constexpr int64_t kMaxFlashEdgeDelta = 65535;

class TFlashEdges {
public:
    // Makes sure records ends with a style-change record that selects fill
    // style 1; pen at (0, 0).
    TFlashEdges(TSWFShapeRecordList& records, TFlashMovie* owner = nullptr);

    // The style-change record carrying the move (the last record when it is
    // one, else a new one).
    TSWFStyleChangeRecord& MoveTo(int32_t x, int32_t y);
    // A straight line relative to the pen, split into parts of at most
    // 65535 twips whose deltas add up exactly (halves rounded to even).
    // Returns the last record, or null when both deltas are 0.
    TSWFStraightEdgeRecord* LineBy(int32_t dx, int32_t dy);
    // Four lines clockwise on screen, back to the start.
    void RectangleBy(int32_t w, int32_t h);
    void EndShape();

    int32_t UnitScale() const { return FUseTwips ? 1 : OwnerUnitScale(FOwner); }
    int64_t CurrentX() const { return FCurrentX; }
    int64_t CurrentY() const { return FCurrentY; }
    int64_t StartX() const { return FStartX; }
    int64_t StartY() const { return FStartY; }
    bool UseTwips() const { return FUseTwips; }
    void SetUseTwips(bool value) { FUseTwips = value; }
    TFlashMovie* Owner() const { return FOwner; }
    void SetOwner(TFlashMovie* value) { FOwner = value; }
    TSWFShapeRecordList& Records() { return FRecords; }

private:
    TSWFShapeRecordList& FRecords;
    TFlashMovie* FOwner = nullptr;
    int64_t FCurrentX = 0;
    int64_t FCurrentY = 0;
    int64_t FStartX = 0;
    int64_t FStartY = 0;
    bool FUseTwips = false;
};

class TFlashImage;

// Kinds of SetImageFill.
inline constexpr uint8_t ikClip = 0;
inline constexpr uint8_t ikFit = 1;
inline constexpr uint8_t ikRepeat = 2;

// Added to both scales of a fitted bitmap fill (15/4096 = 0.003662109375).
inline constexpr double kFitScaleNudge = 15.0 / 4096.0;
// Twips a bitmap fill is moved up and left of the shape's corner.
inline constexpr int32_t kImageFillShift = 5;

class TFlashShape : public TFlashVisualObject {
public:
    explicit TFlashShape(TFlashMovie* owner = nullptr);

    // Copies the visual fields, style indexes, the shape tag and HasAlpha.
    void Assign(const TBasedSWFObject& source) override;
    uint8_t MinVersion() const override { return FHasAlpha ? 3 : 2; }
    void WriteToStream(TBitsEngine& engine) override;
    void OwnerChanged() override;
    void SetCharacterID(uint16_t value) override;
    void SetUseTwips(bool value) override;

    // In the shape's units.
    void SetBounds(int32_t xMin, int32_t yMin, int32_t xMax, int32_t yMax);
    int32_t XMin() const { return FBounds.XMin() / UnitScale(); }
    int32_t YMin() const { return FBounds.YMin() / UnitScale(); }
    int32_t XMax() const { return FBounds.XMax() / UnitScale(); }
    int32_t YMax() const { return FBounds.YMax() / UnitScale(); }
    int32_t GetWidth(bool inTwips) const;
    int32_t GetHeight(bool inTwips) const;

    void SetFillStyle0(uint16_t index);
    void SetFillStyle1(uint16_t index);
    void SetLineStyle(uint16_t index);
    // Appends a new fill and selects it as fill style 1.
    TSWFFillStyle& AddFillStyle(std::unique_ptr<TSWFFillStyle> fill);
    // Selects a fill the shape already has (EFlashError for another one).
    TSWFFillStyle& AddFillStyle(TSWFFillStyle& fill);
    // A bitmap fill with image. Kind ikFit fits the bitmap to the bounds
    // (scale ScaleX, ScaleY unused), ikClip clips and ikRepeat repeats it at
    // the given scale; any other kind keeps the fill as created. The bitmap is moved
    // before the shape in the movie when it stands after it.
    TSWFImageFill& SetImageFill(TFlashImage& image, uint8_t kind, float scaleX = 1, float scaleY = 1);

    TSWFDefineShape3& ShapeTag() { return *FShapeTag; }
    const TSWFDefineShape3& ShapeTag() const { return *FShapeTag; }
    TFlashEdges& Edges() { return *FEdges; }
    // Twips.
    const TSWFRect& Bounds() const { return FBounds; }
    uint16_t FillStyle0() const { return FFillStyle0; }
    uint16_t FillStyle1() const { return FFillStyle1; }
    uint16_t LineStyleIndex() const { return FLineStyleIndex; }
    bool ApplyToLast() const { return FApplyToLast; }
    void SetApplyToLast(bool value) { FApplyToLast = value; }
    bool HasAlpha() const { return FHasAlpha; }
    void SetHasAlpha(bool value) { FHasAlpha = value; }

private:
    TSWFStyleChangeRecord* StyleTarget();

    std::unique_ptr<TSWFDefineShape3> FShapeTag;
    std::unique_ptr<TFlashEdges> FEdges;
    TSWFRect FBounds;
    uint16_t FFillStyle0 = 0;
    uint16_t FFillStyle1 = 0;
    uint16_t FLineStyleIndex = 0;
    bool FApplyToLast = false;
    bool FHasAlpha = false;
};

}  // namespace qv
