/*
 * Builds shape characters. TFlashEdges appends move, straight-edge and end records to a shape
 * tag's record list, scaling movie units to twips and splitting long lines. TFlashShape owns that
 * tag, keeps bounds and style indices, adds fill styles (bitmap fills included) and writes the
 * tag. The edges hold a reference to the tag's record list, and the shape passes owner and
 * UseTwips changes on to them so both scale alike. Records follow call order: MoveTo, lines, then
 * EndShape.
 */
#include "movie/FlashShape.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "movie/FlashImage.h"
#include "movie/FlashMovie.h"
#include "platform/Types.h"

namespace qv {

namespace {

// Every twip value put into a record or rectangle passes here after being formed in 64 bits, so an
// overflow raises EFlashError instead of wrapping.
int32_t CheckedCoordinate(int64_t value) {
    if (value < INT32_MIN || value > INT32_MAX)
        throw EFlashError("Shape coordinate " + std::to_string(value) + " twips is out of range");
    return int32_t(value);
}

// Rounds up for a non-negative a and positive b, e.g. CeilDiv(5, 2) = 3; callers pass absolute
// values.
int64_t CeilDiv(int64_t a, int64_t b) { return (a + b - 1) / b; }

}  // namespace

// --- TFlashEdges ---------------------------------------------------------------

TFlashEdges::TFlashEdges(TSWFShapeRecordList& records, TFlashMovie* owner)
    : FRecords(records), FOwner(owner) {
    // A trailing style change record is reused rather than stacking a second one; otherwise one is
    // appended.
    TSWFStyleChangeRecord* last =
        records.empty() ? nullptr : dynamic_cast<TSWFStyleChangeRecord*>(records.back().get());
    if (!last) {
        records.push_back(std::make_unique<TSWFStyleChangeRecord>());
        last = static_cast<TSWFStyleChangeRecord*>(records.back().get());
    }
    last->SetStateFillStyle1(true);
}

TSWFStyleChangeRecord& TFlashEdges::MoveTo(int32_t x, int32_t y) {
    TSWFStyleChangeRecord* record =
        FRecords.empty() ? nullptr : dynamic_cast<TSWFStyleChangeRecord*>(FRecords.back().get());
    if (!record) {
        FRecords.push_back(std::make_unique<TSWFStyleChangeRecord>());
        record = static_cast<TSWFStyleChangeRecord*>(FRecords.back().get());
    }
    const int64_t scale = UnitScale();
    const int64_t px = int64_t(x) * scale, py = int64_t(y) * scale;
    // Moving to the current point adds nothing only while the list holds just the first record.
    if (px == FCurrentX && py == FCurrentY && FRecords.size() <= 1) return *record;
    // Move deltas hold the absolute target in twips, not an offset from the current point.
    record->SetDeltaX(CheckedCoordinate(px));
    record->SetDeltaY(CheckedCoordinate(py));
    record->SetStateMoveTo(true);
    // LineBy later moves only the current point; the start point stays here.
    FCurrentX = FStartX = px;
    FCurrentY = FStartY = py;
    return *record;
}

// Part k of N runs from R(D / N * k - 1) to R(D / N * k); the last part
// ends exactly at D, so the parts add up to the whole line.
TSWFStraightEdgeRecord* TFlashEdges::LineBy(int32_t dx, int32_t dy) {
    // A zero line writes nothing and returns null, so RectangleBy with a zero width or height
    // writes only two lines.
    if (dx == 0 && dy == 0) return nullptr;
    const int64_t scale = UnitScale();
    const int64_t tdx = int64_t(dx) * scale, tdy = int64_t(dy) * scale;
    // n is the fewest parts keeping each axis within kMaxFlashEdgeDelta: a delta 2.5 times that
    // limit gives 3.
    const int64_t n = std::max<int64_t>(
        {1, CeilDiv(std::llabs(tdx), kMaxFlashEdgeDelta), CeilDiv(std::llabs(tdy), kMaxFlashEdgeDelta)});
    // Checked before any record is appended, so a rejected line leaves the list as it was.
    if (n > kMaxFlashEdgeParts)
        throw EFlashError("Line of (" + std::to_string(tdx) + ", " + std::to_string(tdy) +
                          ") twips is too long for one shape");
    const double stepX = double(tdx) / double(n), stepY = double(tdy) / double(n);
    int64_t prevX = 0, prevY = 0;
    TSWFStraightEdgeRecord* last = nullptr;
    for (int64_t k = 1; k <= n; ++k) {
        // Each end is rounded from its exact fraction rather than summed, so errors do not build
        // up: with n = 3 and tdx = 7 the ends are 2, 5 and 7, giving parts 2, 3 and 2.
        const int64_t x = k == n ? tdx : RoundHalfEven(stepX * double(k));
        const int64_t y = k == n ? tdy : RoundHalfEven(stepY * double(k));
        auto edge = std::make_unique<TSWFStraightEdgeRecord>(int32_t(x - prevX), int32_t(y - prevY));
        last = edge.get();
        FRecords.push_back(std::move(edge));
        prevX = x;
        prevY = y;
    }
    // The current point moves by the whole scaled line, which equals the sum of the parts.
    FCurrentX += tdx;
    FCurrentY += tdy;
    return last;
}

void TFlashEdges::RectangleBy(int32_t w, int32_t h) {
    LineBy(w, 0);
    LineBy(0, h);
    LineBy(-w, 0);
    LineBy(0, -h);
}

void TFlashEdges::EndShape() { FRecords.push_back(std::make_unique<TSWFEndShapeRecord>()); }

// --- TFlashShape ---------------------------------------------------------------

TFlashShape::TFlashShape(TFlashMovie* owner)
    : TFlashVisualObject(owner), FShapeTag(std::make_unique<TSWFDefineShape3>()) {
    // The edges work on the tag's own record list with the shape's owner.
    FEdges = std::make_unique<TFlashEdges>(FShapeTag->Records(), owner);
}

void TFlashShape::OwnerChanged() {
    if (FEdges) FEdges->SetOwner(Owner());
}

void TFlashShape::SetCharacterID(uint16_t value) {
    // The tag's shape ID follows the character ID, so the written tag carries the ID the movie
    // gave.
    TFlashVisualObject::SetCharacterID(value);
    FShapeTag->SetShapeID(value);
}

void TFlashShape::SetUseTwips(bool value) {
    TFlashVisualObject::SetUseTwips(value);
    FEdges->SetUseTwips(value);
}

void TFlashShape::Assign(const TBasedSWFObject& source) {
    const auto& src = SourceAs<TFlashShape>(source);
    if (&src == this) return;
    // Owner and ID come first; copying the tag then overwrites the shape ID, which is set back to
    // this shape's ID.
    TFlashIDObject::Assign(src);
    SetUseTwips(src.UseTwips());
    FShapeTag->Assign(*src.FShapeTag);
    FShapeTag->SetShapeID(GetCharacterID());
    FBounds.Assign(src.FBounds);
    FFillStyle0 = src.FFillStyle0;
    FFillStyle1 = src.FFillStyle1;
    FLineStyleIndex = src.FLineStyleIndex;
    FApplyToLast = src.FApplyToLast;
    FHasAlpha = src.FHasAlpha;
}

void TFlashShape::SetBounds(int32_t xMin, int32_t yMin, int32_t xMax, int32_t yMax) {
    const int64_t s = UnitScale();
    TSWFRectRec rec;
    // Multiplied in 64 bits: at scale 20 a value of 200000000 gives 4000000000 and raises
    // EFlashError.
    rec.XMin = CheckedCoordinate(xMin * s);
    rec.YMin = CheckedCoordinate(yMin * s);
    rec.XMax = CheckedCoordinate(xMax * s);
    rec.YMax = CheckedCoordinate(yMax * s);
    FBounds.SetRec(rec);
}

int32_t TFlashShape::GetWidth(bool inTwips) const {
    const int32_t w = XMax() - XMin();
    return inTwips ? w * UnitScale() : w;
}

int32_t TFlashShape::GetHeight(bool inTwips) const {
    const int32_t h = YMax() - YMin();
    return inTwips ? h * UnitScale() : h;
}

TSWFStyleChangeRecord* TFlashShape::StyleTarget() {
    auto& records = FShapeTag->Records();
    // With FApplyToLast the newest style change record takes the style; otherwise only a first
    // record that is a style change qualifies.
    if (FApplyToLast) {
        for (auto it = records.rbegin(); it != records.rend(); ++it)
            if (auto* change = dynamic_cast<TSWFStyleChangeRecord*>(it->get())) return change;
        return nullptr;
    }
    return records.empty() ? nullptr : dynamic_cast<TSWFStyleChangeRecord*>(records.front().get());
}

void TFlashShape::SetFillStyle0(uint16_t index) {
    TSWFStyleChangeRecord* target = StyleTarget();
    // Without a target the remembered index drops to 0, so it never names a style no record uses.
    FFillStyle0 = target ? index : 0;
    if (target) target->SetFillStyle0(index);
}

void TFlashShape::SetFillStyle1(uint16_t index) {
    TSWFStyleChangeRecord* target = StyleTarget();
    FFillStyle1 = target ? index : 0;
    if (target) target->SetFillStyle1(index);
}

void TFlashShape::SetLineStyle(uint16_t index) {
    TSWFStyleChangeRecord* target = StyleTarget();
    FLineStyleIndex = target ? index : 0;
    if (target) target->SetLineStyle(index);
}

TSWFFillStyle& TFlashShape::AddFillStyle(std::unique_ptr<TSWFFillStyle> fill) {
    if (!fill) throw EFlashError("No fill style given");
    auto& fills = FShapeTag->FillStyles();
    // The same object added twice would be owned twice by the list, so it is refused.
    for (auto& f : fills)
        if (f.get() == fill.get()) throw EFlashError("Fill style is owned twice");
    if (fills.size() >= kSWFMaxStylesPerTable) throw EFlashError("Shape has too many fill styles");
    fills.push_back(std::move(fill));
    // Style indices are 1-based: the third fill added becomes index 3 and is selected as fill
    // style 1.
    SetFillStyle1(uint16_t(fills.size()));
    return *fills.back();
}

TSWFFillStyle& TFlashShape::AddFillStyle(TSWFFillStyle& fill) {
    auto& fills = FShapeTag->FillStyles();
    // The fill is found by address; one not held by this shape is refused.
    for (size_t i = 0; i < fills.size(); ++i)
        if (fills[i].get() == &fill) {
            SetFillStyle1(uint16_t(i + 1));
            return fill;
        }
    throw EFlashError("Fill style does not belong to this shape");
}

// ikFit scale: the shape's size over the bitmap's plus kFitScaleNudge; the
// translation of -kImageFillShift twips moves the bitmap a quarter pixel up
// and left.
TSWFImageFill& TFlashShape::SetImageFill(TFlashImage& image, uint8_t kind, float scaleX, float scaleY) {
    auto fill = std::make_unique<TSWFImageFill>();
    fill->SetBitmapID(image.GetCharacterID());
    // The bitmap starts at the shape's top-left corner, shifted by kImageFillShift.
    const int32_t tx = FBounds.XMin() - kImageFillShift, ty = FBounds.YMin() - kImageFillShift;
    switch (kind) {
        case ikFit: {
            if (image.Width() == 0 || image.Height() == 0)
                throw EFlashError("Bitmap of " + std::to_string(image.Width()) + "x" +
                                  std::to_string(image.Height()) + " pixels cannot fill a shape");
            fill->SetFillType(fillClippedBitmap);
            // Sizes are doubles so wide bounds cannot overflow; bounds 2000 twips wide over a
            // 100-pixel image give a scale of 20 plus kFitScaleNudge.
            const double w = double(FBounds.XMax()) - FBounds.XMin();
            const double h = double(FBounds.YMax()) - FBounds.YMin();
            fill->Matrix().SetTranslate(tx, ty);
            fill->Matrix().SetScale(float(w / image.Width() + kFitScaleNudge),
                                    float(h / image.Height() + kFitScaleNudge));
            break;
        }
        case ikClip:
        case ikRepeat:
            fill->SetFillType(kind == ikClip ? fillClippedBitmap : fillRepeatingBitmap);
            fill->Matrix().SetTranslate(tx, ty);
            // Times 20 because a pixel is 20 twips, so scale 1 draws one bitmap pixel per movie
            // pixel.
            fill->Matrix().SetScale(scaleX * 20, scaleY * 20);
            break;
        // Other kinds set only the bitmap ID; type and matrix stay as the fill was made.
        default:
            break;
    }
    auto& result = static_cast<TSWFImageFill&>(AddFillStyle(std::move(fill)));
    // The bitmap's tag must be written before the shape using it, so an image listed later is
    // moved to the shape's place, pushing the shape and everything between one step back.
    if (TFlashMovie* movie = Owner()) {
        const int64_t imageIndex = movie->IndexOf(&image);
        const int64_t shapeIndex = movie->IndexOf(this);
        if (imageIndex >= 0 && shapeIndex >= 0 && imageIndex > shapeIndex)
            movie->MoveObject(size_t(imageIndex), size_t(shapeIndex));
    }
    return result;
}

void TFlashShape::WriteToStream(TBitsEngine& engine) {
    FShapeTag->SetTagID(FHasAlpha ? tagDefineShape3 : tagDefineShape2);
    FShapeTag->SetHasAlpha(FHasAlpha);
    int32_t widest = 0;
    for (const auto& line : FShapeTag->LineStyles())
        if (line) widest = std::max<int32_t>(widest, line->Width());
    // The written bounds grow by half the widest line on each side: a 40-twip line turns 0..2000
    // into -20..2020. FBounds itself is left alone, so repeated writes do not keep growing it.
    const int32_t grow = widest / 2;
    TSWFRectRec rec;
    rec.XMin = CheckedCoordinate(int64_t(FBounds.XMin()) - grow);
    rec.YMin = CheckedCoordinate(int64_t(FBounds.YMin()) - grow);
    rec.XMax = CheckedCoordinate(int64_t(FBounds.XMax()) + grow);
    rec.YMax = CheckedCoordinate(int64_t(FBounds.YMax()) + grow);
    FShapeTag->Bounds().SetRec(rec);
    FShapeTag->WriteToStream(engine);
}

}  // namespace qv
