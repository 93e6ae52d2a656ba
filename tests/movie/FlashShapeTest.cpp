/*
 * Checks how TFlashShape builds its DefineShape tag: rectangles as a style-change record, straight
 * edges and an end record; lines longer than 65535 twips split into parts; image fills with a
 * matrix fitted to the bitmap; fill and line style selection; and the tag code and bounds that get
 * written. Edges collects the straight-edge deltas from a shape's records. ReadBack writes the
 * whole movie and decodes one tag as a DefineShape, so tests compare both the in-memory records
 * and what was encoded.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "MovieTestSupport.h"
#include "movie/FlashMovie.h"
#include "swf/SWFShapes.h"

using namespace qv;
using namespace qv::test;

namespace {

// One straight edge's deltas in twips; the defaulted equality lets whole edge lists be compared
// with EXPECT_EQ, and the stream operator makes failures print them.
struct TEdge {
    int32_t DX, DY;
    bool operator==(const TEdge&) const = default;
};

std::ostream& operator<<(std::ostream& os, const TEdge& e) { return os << "(" << e.DX << ", " << e.DY << ")"; }

std::vector<TEdge> Edges(const TFlashShape& shape) {
    std::vector<TEdge> out;
    // Only straight-edge records are kept; style-change and end records are skipped, so the list
    // holds just the drawn sides.
    for (const auto& r : shape.ShapeTag().Records())
        if (r->RecordKind() == rkStraightEdge) {
            const auto& e = static_cast<const TSWFStraightEdgeRecord&>(*r);
            out.push_back({e.DeltaX(), e.DeltaY()});
        }
    return out;
}

// The shape tag a movie wrote, read back.
std::unique_ptr<TSWFDefineShape> ReadBack(TFlashMovie& movie, size_t index, uint16_t* code = nullptr) {
    // index counts tags in body order, so a shape after one bitmap is index 1; the tag ID is set
    // before reading so the body is parsed as that DefineShape variant, and tags.at throws on an
    // index past the end.
    movie.MakeStream();
    const auto tags = SplitTags(movie.BodyStream().Bytes());
    auto shape = std::make_unique<TSWFDefineShape>();
    shape->SetTagID(tags.at(index).Code);
    if (code) *code = tags[index].Code;
    shape->ReadBodyFromBytes(tags[index].Body.data(), tags[index].Body.size());
    return shape;
}

}  // namespace

// In pixels: a move to the corner, four edges clockwise, bounds in twips.
TEST(FlashShape, RectangleInPixels) {
    // The movie is in pixels, so the rectangle (10, 20)-(110, 70) becomes (200, 400)-(2200, 1400)
    // twips, with sides of 2000 and 1000 twips.
    TFlashMovie movie(0, 0, 200, 100, 12, true);
    TFlashShape* shape = movie.AddRectangle(10, 20, 110, 70);
    const auto& records = shape->ShapeTag().Records();
    ASSERT_EQ(records.size(), 6u);
    const auto& first = dynamic_cast<const TSWFStyleChangeRecord&>(*records[0]);
    // The move goes to the top-left corner in twips, and the same record selects fill style 1.
    EXPECT_TRUE(first.StateMoveTo());
    EXPECT_EQ(first.DeltaX(), 200);
    EXPECT_EQ(first.DeltaY(), 400);
    EXPECT_TRUE(first.StateFillStyle1());
    EXPECT_EQ(Edges(*shape), (std::vector<TEdge>{{2000, 0}, {0, 1000}, {-2000, 0}, {0, -1000}}));
    EXPECT_EQ(records.back()->RecordKind(), rkEndShape);
    EXPECT_EQ(shape->Bounds().GetRec(), (TSWFRectRec{200, 2200, 400, 1400}));
    EXPECT_EQ(shape->XMin(), 10);
    EXPECT_EQ(shape->YMax(), 70);
    // GetWidth(false) answers in the movie's units and GetWidth(true) in twips.
    EXPECT_EQ(shape->GetWidth(false), 100);
    EXPECT_EQ(shape->GetWidth(true), 2000);
    EXPECT_EQ(shape->GetHeight(true), 1000);
    // After the four sides the pen is back at its start, (200, 400).
    EXPECT_EQ(shape->Edges().CurrentX(), 200);
    EXPECT_EQ(shape->Edges().StartY(), 400);

    uint16_t code = 0;
    const auto readTag = ReadBack(movie, 0, &code);
    const TSWFDefineShape& read = *readTag;
    // Without alpha the shape is written as DefineShape2.
    EXPECT_EQ(code, tagDefineShape2);
    EXPECT_EQ(read.ShapeID(), 1);
    EXPECT_EQ(read.Bounds().GetRec(), (TSWFRectRec{200, 2200, 400, 1400}));
}

// The converter's rectangle at (0, 0): no move, fill style 1 set.
TEST(FlashShape, RectangleAtOrigin) {
    // 4 by 3 pixels become 80 by 60 twips; starting at the origin needs no move, but the first
    // record still sets fill style 1.
    TFlashMovie movie(0, 0, 4, 3, 12, true);
    TFlashShape* shape = movie.AddRectangle(0, 0, 4, 3);
    const auto& first = dynamic_cast<const TSWFStyleChangeRecord&>(*shape->ShapeTag().Records()[0]);
    EXPECT_FALSE(first.StateMoveTo());
    EXPECT_EQ(Edges(*shape), (std::vector<TEdge>{{80, 0}, {0, 60}, {-80, 0}, {0, -60}}));
}

// Lines longer than 65535 twips are split into equal parts, rounded half to
// even, adding up exactly.
TEST(FlashShape, LongLinesSplit) {
    // dx and dy are in the movie's units and edges are the expected parts in twips; 3277 pixels is
    // 65540 twips, just over the limit, so it splits into two halves of 32770, and 131071 twips
    // needs three parts whose rounded shares add back to 131071.
    struct Case {
        const char* name;
        bool pixels;
        int32_t dx, dy;
        std::vector<TEdge> edges;
    } cases[] = {
        {"3276 pixels: one edge", true, 3276, 0, {{65520, 0}}},
        {"3277 pixels: two halves", true, 3277, 0, {{32770, 0}, {32770, 0}}},
        {"10000 pixels: four parts", true, -10000, 0, {{-50000, 0}, {-50000, 0}, {-50000, 0}, {-50000, 0}}},
        {"65537 twips: half to even", false, 65537, 0, {{32768, 0}, {32769, 0}}},
        {"131071 twips: three parts", false, 0, 131071, {{0, 43690}, {0, 43691}, {0, 43690}}},
        {"diagonal", false, 70000, 3, {{35000, 2}, {35000, 1}}},
        {"65535 twips: one edge", false, -65535, 65535, {{-65535, 65535}}},
        {"zero", false, 0, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TFlashMovie movie(0, 0, 10, 10, 12, c.pixels);
        TFlashShape* shape = movie.AddShape();
        shape->Edges().LineBy(c.dx, c.dy);
        const auto edges = Edges(*shape);
        EXPECT_EQ(edges, c.edges);
        // Whatever the split, every part fits in 65535 twips, the parts sum exactly to the line,
        // and the pen ends at the full delta.
        int64_t sx = 0, sy = 0;
        for (const auto& e : edges) {
            EXPECT_LE(std::abs(e.DX), 65535);
            EXPECT_LE(std::abs(e.DY), 65535);
            sx += e.DX;
            sy += e.DY;
        }
        const int scale = c.pixels ? 20 : 1;
        EXPECT_EQ(sx, int64_t(c.dx) * scale);
        EXPECT_EQ(sy, int64_t(c.dy) * scale);
        EXPECT_EQ(shape->Edges().CurrentX(), int64_t(c.dx) * scale);
    }
}

// A wide rectangle writes and reads back with every side split.
TEST(FlashShape, WideRectangleWrites) {
    // 5000 pixels is 100000 twips, so each long side splits into two parts of 50000 while the
    // 200-twip sides stay whole.
    TFlashMovie movie(0, 0, 5000, 10, 12, true);
    movie.AddRectangle(0, 0, 5000, 10);
    const auto readTag = ReadBack(movie, 0);
    const TSWFDefineShape& read = *readTag;
    std::vector<TEdge> edges;
    // Both the cast and the kind are checked, keeping only straight edges from the read-back
    // records.
    for (const auto& r : read.Records())
        if (auto* e = dynamic_cast<const TSWFStraightEdgeRecord*>(r.get()); e && r->RecordKind() == rkStraightEdge)
            edges.push_back({e->DeltaX(), e->DeltaY()});
    EXPECT_EQ(edges, (std::vector<TEdge>{{50000, 0}, {50000, 0}, {0, 200}, {-50000, 0}, {-50000, 0}, {0, -200}}));
    EXPECT_EQ(read.Bounds().GetRec(), (TSWFRectRec{0, 100000, 0, 200}));
}

TEST(FlashShape, LineTooLongForOneShape) {
    TFlashMovie movie(0, 0, 10, 10, 12, false);
    TFlashShape* shape = movie.AddShape();
    // A line splits into at most 255 parts, so 255 times 65535 twips is the longest accepted and
    // one twip more throws.
    EXPECT_NO_THROW(shape->Edges().LineBy(255 * 65535, 0));
    EXPECT_THROW(shape->Edges().LineBy(255 * 65535 + 1, 0), EFlashError);
}

// Twips shapes ignore the movie's pixel units.
TEST(FlashShape, UseTwips) {
    // SetUseTwips makes bounds, moves and lines take raw twips even though the movie works in
    // pixels.
    TFlashMovie movie(0, 0, 10, 10, 12, true);
    TFlashShape* shape = movie.AddShape();
    shape->SetUseTwips(true);
    shape->SetBounds(1, 2, 3, 4);
    shape->Edges().MoveTo(5, 6);
    shape->Edges().LineBy(7, 0);
    EXPECT_EQ(shape->Bounds().GetRec(), (TSWFRectRec{1, 3, 2, 4}));
    EXPECT_EQ(shape->Edges().StartX(), 5);
    EXPECT_EQ(Edges(*shape), (std::vector<TEdge>{{7, 0}}));
}

// Kind 1 fits the bitmap to the shape: scale + 15/4096, translation -5.
TEST(FlashShape, ImageFillKinds) {
    // Scales are 16.16 fixed point: a 40 by 15 bitmap on a 40 by 30 pixel rectangle (800 by 600
    // twips) is fitted by kind 1 as 800/40 = 20 and 600/15 = 40, each plus 240/65536. Kinds 0 and
    // 2 give 30 and 10, i.e. 20 times 1.5 and 20 times 0.5. The corner (200, 400) less 5 gives
    // 195, 395; kind 7 sets neither scale nor translation.
    struct Case {
        uint8_t kind;
        uint8_t fillType;
        bool hasScale;
        int32_t scaleX, scaleY;  // 16.16
        int32_t tx, ty;
    } cases[] = {
        {1, 0x41, true, 20 * 65536 + 240, 40 * 65536 + 240, 195, 395},
        {0, 0x41, true, 30 * 65536, 10 * 65536, 195, 395},
        {2, 0x40, true, 30 * 65536, 10 * 65536, 195, 395},
        {7, 0x41, false, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.kind));
        TFlashMovie movie(0, 0, 100, 100, 12, true);
        TBMPReader r = MakePicture(40, 15, 24);
        TFlashImage* image = movie.AddImageFromBMP(r);
        TFlashShape* shape = movie.AddRectangle(10, 20, 50, 50);
        TSWFImageFill& fill = shape->SetImageFill(*image, c.kind, 1.5f, 0.5f);
        // The bitmap is the first character, so its ID is 1.
        EXPECT_EQ(fill.BitmapID(), 1);
        EXPECT_EQ(fill.FillType(), c.fillType);
        EXPECT_EQ(fill.Matrix().HasScale(), c.hasScale);
        if (c.hasScale) {
            EXPECT_EQ(fill.Matrix().ScaleX(), c.scaleX);
            EXPECT_EQ(fill.Matrix().ScaleY(), c.scaleY);
        }
        EXPECT_FALSE(fill.Matrix().HasRotate());
        EXPECT_EQ(fill.Matrix().TranslateX(), c.tx);
        EXPECT_EQ(fill.Matrix().TranslateY(), c.ty);
        EXPECT_EQ(shape->FillStyle1(), 1);
        ASSERT_EQ(shape->ShapeTag().FillStyles().size(), 1u);

        // Tag 0 is the bitmap and tag 1 the shape; the decoded matrix must equal the one built in
        // memory.
        const auto readTag = ReadBack(movie, 1);
        const TSWFDefineShape& read = *readTag;
        ASSERT_EQ(read.FillStyles().size(), 1u);
        const auto& readFill = dynamic_cast<const TSWFImageFill&>(*read.FillStyles()[0]);
        EXPECT_EQ(readFill.Matrix().GetRec(), fill.Matrix().GetRec());
        const auto& first = dynamic_cast<const TSWFStyleChangeRecord&>(*read.Records()[0]);
        EXPECT_EQ(first.FillStyle1(), 1);
    }
}

// An empty bitmap cannot be fitted.
TEST(FlashShape, FitEmptyImage) {
    // A bitmap with no pixels has no size to fit, so kind 1 throws before adding any style, while
    // kind 0 is accepted.
    TFlashMovie movie(0, 0, 10, 10, 12, true);
    TFlashShape* shape = movie.AddRectangle(0, 0, 10, 10);
    TFlashImage empty(&movie);
    EXPECT_THROW(shape->SetImageFill(empty, 1), EFlashError);
    EXPECT_TRUE(shape->ShapeTag().FillStyles().empty());
    EXPECT_NO_THROW(shape->SetImageFill(empty, 0));
}

// The same fill object is not added twice; a fill of another shape is
// refused.
TEST(FlashShape, AddFillStyleOnce) {
    // Adding a new fill selects it as fill style 1, so after two adds FillStyle1 is 2; re-adding
    // an existing fill only selects its index.
    TFlashMovie movie(0, 0, 10, 10, 12, true);
    TFlashShape* shape = movie.AddRectangle(0, 0, 10, 10);
    TSWFFillStyle& a = shape->AddFillStyle(std::make_unique<TSWFColorFill>());
    TSWFFillStyle& b = shape->AddFillStyle(std::make_unique<TSWFColorFill>());
    EXPECT_EQ(shape->FillStyle1(), 2);
    shape->AddFillStyle(a);
    EXPECT_EQ(shape->ShapeTag().FillStyles().size(), 2u);
    EXPECT_EQ(shape->FillStyle1(), 1);
    shape->AddFillStyle(b);
    EXPECT_EQ(shape->FillStyle1(), 2);
    // A fill not in this shape's list cannot be selected by reference.
    TSWFColorFill stranger;
    EXPECT_THROW(shape->AddFillStyle(stranger), EFlashError);
}

// Style setters act on the first record, or the last style-change record
// with ApplyToLast.
TEST(FlashShape, StyleTargets) {
    TFlashMovie movie(0, 0, 10, 10, 12, true);
    TFlashShape* shape = movie.AddShape();
    // The shape's first record is the start style change, and MoveTo after the line adds a second
    // style-change record.
    shape->Edges().LineBy(1, 0);
    auto& second = shape->Edges().MoveTo(5, 5);
    const auto& first = dynamic_cast<const TSWFStyleChangeRecord&>(*shape->ShapeTag().Records()[0]);
    shape->SetFillStyle0(3);
    EXPECT_EQ(first.FillStyle0(), 3);
    EXPECT_TRUE(first.StateFillStyle0());
    EXPECT_FALSE(second.StateFillStyle0());
    // With ApplyToLast set, the setters act on the latest style-change record instead of the
    // first.
    shape->SetApplyToLast(true);
    shape->SetLineStyle(2);
    EXPECT_EQ(second.LineStyle(), 2);
    EXPECT_TRUE(second.StateLineStyle());
    EXPECT_EQ(shape->LineStyleIndex(), 2);
    EXPECT_FALSE(first.StateLineStyle());
}

// A bitmap made after its shape is moved in front of it.
TEST(FlashShape, BitmapMovedBeforeShape) {
    TFlashMovie movie(0, 0, 10, 10, 12, true);
    // The first bitmap is index 0, the shape 1 and the placement 2, so the new bitmap lands at 3
    // until the fill moves it to 1, pushing the shape to 2.
    movie.AddImageFromBMP(MakePicture(1, 1, 24));
    TFlashShape* shape = movie.AddRectangle(0, 0, 10, 10);
    movie.PlaceObject(shape, 1);
    TFlashImage* image = movie.AddImageFromBMP(MakePicture(2, 2, 24));
    shape->SetImageFill(*image, 1);
    EXPECT_EQ(movie.IndexOf(image), 1);
    EXPECT_EQ(movie.IndexOf(shape), 2);
    movie.MakeStream();
    // Written order follows the list: both bitmaps, then the shape that uses the second one, then
    // its placement.
    EXPECT_EQ(TagCodes(SplitTags(movie.BodyStream().Bytes())),
              (std::vector<uint16_t>{tagDefineBitsLossless, tagDefineBitsLossless, tagDefineShape2,
                                     tagPlaceObject2, tagEnd}));
    // A bitmap already in front stays where it is.
    shape->SetImageFill(*image, 1);
    EXPECT_EQ(movie.IndexOf(image), 1);
}

// DefineShape3 with alpha; bounds grow by half the widest line.
TEST(FlashShape, AlphaAndLineWidth) {
    // The movie is in twips, so the rectangle's bounds are 100..200 by 100..300 as given.
    TFlashMovie movie(0, 0, 10, 10, 12, false);
    TFlashShape* shape = movie.AddRectangle(100, 100, 200, 300);
    shape->SetHasAlpha(true);
    EXPECT_EQ(shape->MinVersion(), 3);
    auto line = std::make_unique<TSWFLineStyle>();
    // Half of width 41 rounds down to 20, so the written bounds widen by 20 on each side to
    // 80..220 by 80..320, while the shape's own bounds stay as they were.
    line->SetWidth(41);
    shape->ShapeTag().LineStyles().push_back(std::move(line));
    uint16_t code = 0;
    const auto readTag = ReadBack(movie, 0, &code);
    const TSWFDefineShape& read = *readTag;
    // Alpha switches the tag to DefineShape3, matching the MinVersion of 3 checked above.
    EXPECT_EQ(code, tagDefineShape3);
    EXPECT_EQ(read.Bounds().GetRec(), (TSWFRectRec{80, 220, 80, 320}));
    EXPECT_EQ(shape->Bounds().GetRec(), (TSWFRectRec{100, 200, 100, 300}));
}
