/*
 * Checks the shape tag code bit by bit. Expected encodings are spelled as strings of '0' and '1',
 * one group per field; BitsToBytes turns them into bytes, which are compared with what records,
 * styles and whole shape bodies write. Each record in a shared table is written on its own and
 * also read back inside a tag that ShapeTagOf builds around the same bits, so the writer and the
 * reader are held to one encoding. FillEverything builds a shape with every record kind and fill
 * class, used for round trips through DefineShape, DefineShape2 and DefineShape3 and for deep-copy
 * checks. The remaining tests cover range limits, flags the writer changes, and malformed input,
 * which must raise and leave the target shape as it was.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <sstream>
#include <string>

#include "platform/Exceptions.h"
#include "swf/SWFShapes.h"
#include "SWFTestUtil.h"

using namespace qv;
using qv::test::Bytes;
using qv::test::ExpectRaises;
using qv::test::ReadTag;
using qv::test::TagBytes;
using qv::test::Written;

namespace {

// Bytes of a bit string: '0' and '1' most significant first, spaces only
// separate fields; the last byte is padded with zero bits.
Bytes BitsToBytes(const std::string& bits) {
    Bytes out;
    int n = 0;
    uint8_t acc = 0;
    // Bits collect in acc until eight are in, then leave as one byte; any character other than '1'
    // and the space counts as a zero bit.
    for (char c : bits) {
        if (c == ' ') continue;
        acc = uint8_t((acc << 1) | (c == '1' ? 1 : 0));
        if (++n == 8) {
            out.push_back(acc);
            acc = 0;
            n = 0;
        }
    }
    // A partial byte is shifted left so its bits come first and the rest are zero. For example,
    // "000000" leaves n = 6 and gives one zero byte, while "1 1 0110 0 0 01100100" gives exactly
    // two bytes with nothing left over.
    if (n > 0) out.push_back(uint8_t(acc << (8 - n)));
    return out;
}

// One record on its own, padded to a byte.
Bytes RecordBytes(TSWFShapeRecord& record) {
    return Written([&](TBitsEngine& e) {
        record.WriteToStream(e);
        // Pads the bits written so far to a whole byte, so the result can be compared with
        // BitsToBytes output and its zero padding.
        e.FlushBits(true);
    });
}

// Only the body, with no tag header, so expected bit strings start at the ShapeID.
Bytes BodyBytes(TSWFDefineShape& shape) {
    return Written([&](TBitsEngine& e) { shape.WriteBody(e); });
}

// Alpha defaults to 255; whether it is written depends on the fill's or the shape's HasAlpha, as
// the ExactBits cases show.
std::unique_ptr<TSWFColorFill> SolidFill(uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255) {
    auto fill = std::make_unique<TSWFColorFill>();
    fill->Color().SetRGBA(MakeRGBA(r, g, b, a));
    return fill;
}

std::unique_ptr<TSWFLineStyle> Line(uint16_t width, uint8_t r, uint8_t g, uint8_t b) {
    auto line = std::make_unique<TSWFLineStyle>();
    line->SetWidth(width);
    line->Color().SetRGB(MakeRGB(r, g, b));
    return line;
}

std::unique_ptr<TSWFImageFill> ImageFill(uint8_t type, uint16_t id, int32_t tx, int32_t ty) {
    auto fill = std::make_unique<TSWFImageFill>();
    fill->SetFillType(type);
    fill->SetBitmapID(id);
    fill->Matrix().SetScale(20.0f, 20.5f);
    fill->Matrix().SetTranslate(tx, ty);
    return fill;
}

// A shape that uses every record kind and every fill class, with a second
// style table brought in by a style-change record.
void FillEverything(TSWFDefineShape& s) {
    s.SetShapeID(7);
    // Non-zero bounds of mixed sign, checked field by field after the round trip.
    TSWFRectRec bounds{-100, 3000, -200, 4000};
    s.Bounds().SetRec(bounds);

    // Seven fill styles in all: solid with alpha 0x80, linear, radial, then the four bitmap types.
    // The round-trip test expects exactly these types in this order.
    s.FillStyles().push_back(SolidFill(10, 20, 30, 0x80));
    auto linear = std::make_unique<TSWFGradientFill>();
    // Gradient entries are numbered from 1: count 3 makes entries 1 to 3, and entry 3 gets ratio
    // 255 and an RGBA colour.
    linear->SetCount(3);
    linear->SetRatios(2, 128);
    linear->SetRatios(3, 255);
    linear->Colors(3).SetRGBA(MakeRGBA(1, 2, 3, 4));
    linear->Matrix().SetScale(0.25f, 0.5f);
    linear->Matrix().SetTranslate(-300, 77);
    s.FillStyles().push_back(std::move(linear));
    auto radial = std::make_unique<TSWFGradientFill>();
    radial->SetFillType(fillRadialGradient);
    // Eight entries, the most a gradient takes, with ratios 30, 60, ... 240 and colours (i, 2i,
    // 3i); entry 8 therefore reads back as ratio 240 and colour (8, 16, 24).
    radial->SetCount(8);
    for (int i = 1; i <= 8; ++i) {
        radial->SetRatios(i, uint8_t(i * 30));
        radial->Colors(i).SetRGB(MakeRGB(uint8_t(i), uint8_t(i * 2), uint8_t(i * 3)));
    }
    TSWFMatrixRec rotated = MakeMatrix(true, true, 65536, 65536, 1000, -1000, 5, 6);
    radial->Matrix().SetRec(rotated);
    s.FillStyles().push_back(std::move(radial));
    // Covers types fillRepeatingBitmap through fillClippedBitmapHard, each using its own type as
    // bitmap ID, so the last one has ID 0x43.
    for (uint8_t type = fillRepeatingBitmap; type <= fillClippedBitmapHard; ++type)
        s.FillStyles().push_back(ImageFill(type, uint16_t(type), -5, -5));
    s.LineStyles().push_back(Line(20, 255, 0, 0));
    s.LineStyles().push_back(Line(40, 0, 255, 0));

    auto& r = s.Records();
    // First record: a move to (100, 200) with all three style indices set, each within the shape's
    // own tables of seven fills and two lines.
    auto first = std::make_unique<TSWFStyleChangeRecord>();
    first->SetDeltaX(100);
    first->SetDeltaY(200);
    first->SetStateMoveTo(true);
    first->SetFillStyle0(1);
    first->SetFillStyle1(2);
    first->SetLineStyle(1);
    r.push_back(std::move(first));
    r.push_back(std::make_unique<TSWFStraightEdgeRecord>(100, 0));
    r.push_back(std::make_unique<TSWFStraightEdgeRecord>(0, -40));
    r.push_back(std::make_unique<TSWFStraightEdgeRecord>(3, -5));
    r.push_back(std::make_unique<TSWFCurvedEdgeRecord>(3, -2, 1, 0));
    // The largest straight-edge delta the writer accepts; 65536 raises.
    r.push_back(std::make_unique<TSWFStraightEdgeRecord>(65535, -65535));
    auto styles = std::make_unique<TSWFStyleChangeRecord>();
    styles->GetNewFillStyles().push_back(SolidFill(9, 8, 7));
    styles->GetNewFillStyles().push_back(ImageFill(fillClippedBitmap, 3, 1, 2));
    styles->GetNewLineStyles().push_back(Line(60, 1, 1, 1));
    styles->SetFillStyle1(2);
    styles->SetLineStyle(1);
    styles->SetDeltaX(-7);
    styles->SetStateMoveTo(true);
    r.push_back(std::move(styles));
    r.push_back(std::make_unique<TSWFCurvedEdgeRecord>(-1000, 500, 20, -30));
    // Carries only the fill style 0 flag, so it writes no move; fill style 0 = 1 refers to the new
    // tables.
    auto last = std::make_unique<TSWFStyleChangeRecord>();
    last->SetFillStyle0(1);
    r.push_back(std::move(last));
    r.push_back(std::make_unique<TSWFStraightEdgeRecord>(-5, 0));
    // An explicit end record; the body writer still ends the list with exactly one.
    r.push_back(std::make_unique<TSWFEndShapeRecord>());
}

}  // namespace

namespace {

// --- shape records: one table, written and read ----------------------------

// A record, the style widths in force where it stands, and its bits (one
// group per field).
struct TRecordRow {
    const char* Name;
    // Widths set on a style-change record before it is written, and put in the shape header when
    // it is read back; edge and end rows leave them at 0.
    uint8_t FillBits, LineBits;
    // Creates the record under test; called once per row.
    std::function<std::unique_ptr<TSWFShapeRecord>()> Make;
    const char* Bits;
};

// Builds a style-change record and lets the caller set its fields, so each table row stays a
// single expression.
std::unique_ptr<TSWFShapeRecord> StyleChange(const std::function<void(TSWFStyleChangeRecord&)>& set) {
    auto r = std::make_unique<TSWFStyleChangeRecord>();
    set(*r);
    return r;
}

// Each bit string follows the SWF record layout. For straight edge (100, 0): 1 edge, 1 straight,
// 0110 = 6 so coordinates take 6 + 2 = 8 bits, 0 not general, 0 horizontal, then 100 = 01100100.
// For (0, -40) the width is 7, and -40 becomes 128 - 40 = 88 = 1011000 in two's complement. The
// largest edge needs 1111, which is 17 bits. Curves store all four deltas at one width.
const TRecordRow kRecordRows[] = {
    {"horizontal edge (100, 0): n = 8", 0, 0, [] { return std::make_unique<TSWFStraightEdgeRecord>(100, 0); },
     "1 1 0110 0 0 01100100"},
    {"vertical edge (0, -40): n = 7", 0, 0, [] { return std::make_unique<TSWFStraightEdgeRecord>(0, -40); },
     "1 1 0101 0 1 1011000"},
    {"general edge (3, -5): n = 4", 0, 0, [] { return std::make_unique<TSWFStraightEdgeRecord>(3, -5); },
     "1 1 0010 1 0011 1011"},
    {"largest edge (65535, -65535): n = 17", 0, 0,
     [] { return std::make_unique<TSWFStraightEdgeRecord>(65535, -65535); },
     "1 1 1111 1 01111111111111111 10000000000000001"},
    {"curved edge: control (3, -2), anchor (1, 0), n = 3", 0, 0,
     [] { return std::make_unique<TSWFCurvedEdgeRecord>(3, -2, 1, 0); }, "1 0 0001 011 110 001 000"},
    {"curved edge: control (-1000, 500), anchor (20, -30), n = 11", 0, 0,
     [] { return std::make_unique<TSWFCurvedEdgeRecord>(-1000, 500, 20, -30); },
     "1 0 1001 10000011000 00111110100 00000010100 11111100010"},
    {"end record", 0, 0, [] { return std::make_unique<TSWFEndShapeRecord>(); }, "000000"},
    {"style change with only StateFillStyle1, fill bits 1", 1, 0,
     [] { return StyleChange([](TSWFStyleChangeRecord& r) { r.SetFillStyle1(1); }); }, "0 0 0 1 0 0 1"},
    {"style change moving to (5, -3)", 1, 0,
     [] {
         // Style-change bits: 0 for the type, then the flags NewStyles, LineStyle, FillStyle1,
         // FillStyle0 and MoveTo, then a 5-bit move width (00100 = 4), then 5 = 0101 and -3 =
         // 1101, then the fill style 1 index in the one fill bit.
         return StyleChange([](TSWFStyleChangeRecord& r) {
             r.SetFillStyle1(1);
             r.SetDeltaX(5);
             r.SetDeltaY(-3);
             r.SetStateMoveTo(true);
         });
     },
     "0 0 0 1 0 1 00100 0101 1101 1"},
    {"largest move (2^30 - 1, 0): move width 31", 0, 0,
     [] {
         // The move width field has 5 bits, so 31 bits is the widest move: 2^30 - 1 is a zero sign
         // bit followed by thirty ones, and Y is written as 31 zeros at the same width.
         return StyleChange([](TSWFStyleChangeRecord& r) {
             r.SetDeltaX((1 << 30) - 1);
             r.SetStateMoveTo(true);
         });
     },
     "0 0 0 0 0 1 11111 0111111111111111111111111111111 0000000000000000000000000000000"},
    {"fill style 0 of 5, fill bits 3", 3, 0,
     [] { return StyleChange([](TSWFStyleChangeRecord& r) { r.SetFillStyle0(5); }); }, "0 0 0 0 1 0 101"},
    {"line style 3, line bits 2", 0, 2,
     [] { return StyleChange([](TSWFStyleChangeRecord& r) { r.SetLineStyle(3); }); }, "0 0 1 0 0 0 11"},
    {"move (-1, 0) and every style: fill bits 2, line bits 1", 2, 1,
     [] {
         // Fields follow a fixed order: move, fill style 0, fill style 1, line style. Here -1 is
         // 11 at move width 2, fill 0 = 01 and fill 1 = 10 in two bits each, and line = 1 in one
         // bit.
         return StyleChange([](TSWFStyleChangeRecord& r) {
             r.SetDeltaX(-1);
             r.SetStateMoveTo(true);
             r.SetFillStyle0(1);
             r.SetFillStyle1(2);
             r.SetLineStyle(1);
         });
     },
     "0 0 1 1 1 1 00010 11 00 01 10 1"},
};

// Every value a record carries, for comparing a record read with the one
// it was written from.
std::string Describe(const TSWFShapeRecord& record) {
    std::ostringstream s;
    // Prints only the fields whose flag is set, so two style changes compare equal exactly when
    // their flags and flagged values agree; a move prints both deltas.
    if (auto* c = dynamic_cast<const TSWFStyleChangeRecord*>(&record)) {
        s << "style change";
        if (c->StateMoveTo()) s << ", move " << c->DeltaX() << " " << c->DeltaY();
        if (c->StateFillStyle0()) s << ", fill 0 = " << c->FillStyle0();
        if (c->StateFillStyle1()) s << ", fill 1 = " << c->FillStyle1();
        if (c->StateLineStyle()) s << ", line = " << c->LineStyle();
        if (c->StateNewStyles()) s << ", new styles";
    } else if (auto* e = dynamic_cast<const TSWFStraightEdgeRecord*>(&record)) {
        s << "edge " << e->DeltaX() << " " << e->DeltaY();
    } else if (auto* q = dynamic_cast<const TSWFCurvedEdgeRecord*>(&record)) {
        s << "curve, control " << q->ControlDeltaX() << " " << q->ControlDeltaY() << ", anchor "
          << q->AnchorDeltaX() << " " << q->AnchorDeltaY();
    } else if (record.RecordKind() == rkEndShape) {
        s << "end";
    } else {
        // Kinds without their own case print their number, so a wrong class read back still shows
        // as a difference.
        s << "record kind " << int(record.RecordKind());
    }
    return s.str();
}

// A DefineShape tag of no styles, the given widths and the records' bits,
// ending with an end record.
Bytes ShapeTagOf(uint8_t fillBits, uint8_t lineBits, const std::string& records) {
    // ShapeID 1 as a little-endian word, a RECT of width 0 (five zero bits padded to a byte), then
    // fill and line counts of 0.
    std::string bits = "00000001 00000000 00000 000 00000000 00000000 ";  // ShapeID 1, empty bounds, no styles
    // The four-bit fill and line widths, most significant bit first, so a row's fill bits 3
    // becomes 0011.
    for (int i = 3; i >= 0; --i) bits += (fillBits >> i) & 1 ? '1' : '0';
    for (int i = 3; i >= 0; --i) bits += (lineBits >> i) & 1 ? '1' : '0';
    const Bytes body = BitsToBytes(bits + " " + records);
    // Short tag header: a little-endian word of tagDefineShape << 6 | length. The body must stay
    // under 63 bytes so the length fits its six bits without touching the tag code.
    Bytes tag = {uint8_t((tagDefineShape << 6 | body.size()) & 0xFF), uint8_t((tagDefineShape << 6) >> 8)};
    tag.insert(tag.end(), body.begin(), body.end());
    return tag;
}

}  // namespace

TEST(SWFShapes, RecordRowsWrittenAndRead) {
    for (const TRecordRow& row : kRecordRows) {
        SCOPED_TRACE(row.Name);
        const std::unique_ptr<TSWFShapeRecord> record = row.Make();
        // Edges and end records carry no widths; a style change gets the row's widths so its
        // indices are written at that size.
        if (auto* change = dynamic_cast<TSWFStyleChangeRecord*>(record.get())) {
            change->SetFillBits(row.FillBits);
            change->SetLineBits(row.LineBits);
        }
        EXPECT_EQ(RecordBytes(*record), BitsToBytes(row.Bits));

        const bool isEnd = record->RecordKind() == rkEndShape;
        TSWFDefineShape shape;
        // An end record (000000) follows the row unless the row is itself one, so the shape reads
        // back as the record plus an end, or as the end alone.
        ReadTag(shape, ShapeTagOf(row.FillBits, row.LineBits, std::string(row.Bits) + (isEnd ? "" : " 000000")));
        ASSERT_EQ(shape.Records().size(), isEnd ? 1u : 2u);
        // Compares printed field values rather than bytes, so the reader is checked apart from the
        // writer.
        EXPECT_EQ(Describe(shape.GetRecord(0)), Describe(*record));
        EXPECT_EQ(shape.GetRecord(shape.Records().size() - 1).RecordKind(), rkEndShape);
    }
}

TEST(SWFShapes, ExactBits) {
    struct Case {
        const char* name;
        std::function<Bytes()> produce;
        const char* bits;  // one group per field
    };
    const Case cases[] = {
        {"zero straight edge writes nothing",
         [] { TSWFStraightEdgeRecord r(0, 0); return RecordBytes(r); }, ""},
        {"zero curved edge writes nothing",
         [] { TSWFCurvedEdgeRecord r(0, 0, 0, 0); return RecordBytes(r); }, ""},
        {"style change without any flag still moves (never reads as the end)",
         [] { TSWFStyleChangeRecord r; return RecordBytes(r); }, "0 0 0 0 0 1 00000"},
        {"new styles only: a move to (0, 0) of width 0, then the tables",
         [] {
             // Fetching the new fill table sets the new-styles flag. The writer then sets the move
             // flag with width 0, pads to a byte before the tables, and after them writes the
             // widths the new tables need: 1 bit for one fill, 0 for no lines.
             TSWFStyleChangeRecord r;
             r.GetNewFillStyles().push_back(SolidFill(1, 2, 3));
             return RecordBytes(r);
         },
         "0 1 0 0 0 1 00000 00000 "                      // flags, move width 0, padding
         "00000001 00000000 00000001 00000010 00000011 "  // 1 fill: solid RGB
         "00000000 "                                      // no lines
         "0001 0000"},                                    // new widths
        {"solid fill with alpha: RGBA",
         [] {
             // Alpha is written as a fifth byte only because the fill's own HasAlpha is set; the
             // next case drops the 0x80.
             auto f = SolidFill(1, 2, 3, 0x80);
             f->SetHasAlpha(true);
             return Written([&](TBitsEngine& e) { f->WriteToStream(e); });
         },
         "00000000 00000001 00000010 00000011 10000000"},
        {"solid fill without alpha: RGB",
         [] {
             auto f = SolidFill(1, 2, 3, 0x80);
             return Written([&](TBitsEngine& e) { f->WriteToStream(e); });
         },
         "00000000 00000001 00000010 00000011"},
        {"clipped bitmap fill, identity matrix",
         [] {
             // A new image fill has type 0x41, the bitmap ID as a little-endian word, and a matrix
             // with scale and rotate flags 0 and translate width 0, padded to a byte.
             TSWFImageFill f;
             f.SetBitmapID(5);
             return Written([&](TBitsEngine& e) { f.WriteToStream(e); });
         },
         "01000001 00000101 00000000 0 0 00000 0"},
        {"fresh linear gradient: two entries, ratios 0 and 255",
         [] {
             // A new gradient is linear (0x10) with an identity matrix and two entries, each a
             // ratio byte followed by RGB: ratio 0 and ratio 255, both black.
             TSWFGradientFill f;
             return Written([&](TBitsEngine& e) { f.WriteToStream(e); });
         },
         "00010000 0 0 00000 0 00000010 "
         "00000000 00000000 00000000 00000000 "
         "11111111 00000000 00000000 00000000"},
        {"line style with alpha colour",
         [] {
             // Width 20 as a little-endian word, then RGBA because the colour's alpha flag is set;
             // the alpha reads 255 after SetRGB.
             auto l = Line(20, 1, 2, 3);
             l->Color().SetHasAlpha(true);
             return Written([&](TBitsEngine& e) { l->WriteToStream(e); });
         },
         "00010100 00000000 00000001 00000010 00000011 11111111"},
        {"one fill, no line: fill bits 1, line bits 0, line flag cleared",
         [] {
             // The line index is set while there is no line table; the writer clears it, so the
             // record writes only fill style 1, in one bit.
             TSWFDefineShape s;
             s.SetShapeID(1);
             s.FillStyles().push_back(SolidFill(1, 2, 3));
             auto r = std::make_unique<TSWFStyleChangeRecord>();
             r->SetFillStyle1(1);
             r->SetLineStyle(1);
             s.Records().push_back(std::move(r));
             return BodyBytes(s);
         },
         "00000001 00000000 "                    // ShapeID 1
         "00000 000 "                            // empty bounds, padding
         "00000001 00000000 00000001 00000010 00000011 "  // 1 solid fill
         "00000000 "                             // no line styles
         "0001 0000 "                            // fill bits 1, line bits 0
         "0 0 0 1 0 0 1 "                        // style change: fill style 1 = 1
         "000000"},                              // end
        {"no styles: both fill flags cleared, the record moves instead",
         [] {
             // Fill indices are cleared too when the fill table is empty. With no flag left, the
             // record writes a move of width 0, so it cannot read as an end record.
             TSWFDefineShape s;
             auto r = std::make_unique<TSWFStyleChangeRecord>();
             r->SetFillStyle0(1);
             r->SetFillStyle1(1);
             s.Records().push_back(std::move(r));
             return BodyBytes(s);
         },
         "00000000 00000000 00000 000 00000000 00000000 0000 0000 "
         "0 0 0 0 0 1 00000 "
         "000000"},
        {"254 fill styles: count in one byte",
         [] {
             // Bytes 0 and 1 are the ShapeID and byte 2 is the empty RECT, so byte 3 is the fill
             // count, and 254 fits in that one byte.
             TSWFDefineShape s;
             for (int i = 0; i < 254; ++i) s.FillStyles().push_back(SolidFill(0, 0, 0));
             const Bytes body = BodyBytes(s);
             return Bytes(body.begin() + 3, body.begin() + 4);
         },
         "11111110"},
        {"255 fill styles: 0xFF, then the count as a word",
         [] {
             TSWFDefineShape s;
             for (int i = 0; i < 255; ++i) s.FillStyles().push_back(SolidFill(0, 0, 0));
             const Bytes body = BodyBytes(s);
             // After ShapeID and the one-byte bounds; and the width byte
             // after 255 fills and the empty line table.
             Bytes out(body.begin() + 3, body.begin() + 6);
             // Each solid RGB fill takes 4 bytes from offset 6, so byte 6 + 255 * 4 = 1026 is the
             // line count and byte 1027 holds the widths; 255 fills need 8 bits, written as 1000.
             out.push_back(body[6 + 255 * 4 + 1]);
             return out;
         },
         "11111111 11111111 00000000 1000 0000"},
        {"empty record list: just the end record",
         [] { TSWFDefineShape s; return BodyBytes(s); },
         "00000000 00000000 00000 000 00000000 00000000 0000 0000 000000"},
        {"end records in the middle dropped, one appended",
         [] {
             // End records inside the list are skipped when writing, and a single end record is
             // written after the last record.
             TSWFDefineShape s;
             s.Records().push_back(std::make_unique<TSWFEndShapeRecord>());
             s.Records().push_back(std::make_unique<TSWFStraightEdgeRecord>(100, 0));
             s.Records().push_back(std::make_unique<TSWFEndShapeRecord>());
             s.Records().push_back(std::make_unique<TSWFStraightEdgeRecord>(0, -40));
             return BodyBytes(s);
         },
         "00000000 00000000 00000 000 00000000 00000000 0000 0000 "
         "1 1 0110 0 0 01100100 "
         "1 1 0101 0 1 1011000 "
         "000000"},
        {"a list ending in end records gets exactly one",
         [] {
             TSWFDefineShape s;
             s.Records().push_back(std::make_unique<TSWFStraightEdgeRecord>(100, 0));
             s.Records().push_back(std::make_unique<TSWFEndShapeRecord>());
             s.Records().push_back(std::make_unique<TSWFEndShapeRecord>());
             return BodyBytes(s);
         },
         "00000000 00000000 00000 000 00000000 00000000 0000 0000 "
         "1 1 0110 0 0 01100100 "
         "000000"},
        {"new styles set the widths of the records after them",
         [] {
             TSWFDefineShape s;
             auto a = std::make_unique<TSWFStyleChangeRecord>();
             a->GetNewFillStyles().push_back(SolidFill(1, 2, 3));
             a->GetNewFillStyles().push_back(SolidFill(4, 5, 6));
             a->GetNewLineStyles().push_back(Line(20, 7, 8, 9));
             s.Records().push_back(std::move(a));
             auto b = std::make_unique<TSWFStyleChangeRecord>();
             b->SetFillStyle0(2);
             b->SetLineStyle(1);
             s.Records().push_back(std::move(b));
             return BodyBytes(s);
         },
         "00000000 00000000 00000 000 00000000 00000000 0000 0000 "
         "0 1 0 0 0 1 00000 00000 "
         "00000010 00000000 00000001 00000010 00000011 00000000 00000100 00000101 00000110 "
         "00000001 00010100 00000000 00000111 00001000 00001001 "
         "0010 0001 "
         "0 0 1 0 1 0 10 1 "
         "000000"},
        {"DefineShape3 writes RGBA solid fills",
         [] {
             // A DefineShape3 body writes solid fills as RGBA even when the fill itself was not
             // given alpha: count 1, type 0, RGB, then 255.
             TSWFDefineShape3 s;
             s.FillStyles().push_back(SolidFill(1, 2, 3));
             const Bytes body = BodyBytes(s);
             return Bytes(body.begin() + 3, body.begin() + 9);
         },
         "00000001 00000000 00000001 00000010 00000011 11111111"},
    };
    // The case name is attached to a failure, since a mismatch by itself shows only two byte
    // vectors.
    for (const Case& c : cases) EXPECT_EQ(c.produce(), BitsToBytes(c.bits)) << c.name;
}

TEST(SWFShapes, TagFraming) {
    TSWFDefineShape one;
    TSWFDefineShape3 two;
    two.SetTagID(tagDefineShape2);
    two.SetHasAlpha(false);
    TSWFDefineShape3 three;
    // All three get the same ID and bounds, so the bodies match and only the header word and
    // MinVersion differ.
    for (TSWFDefineShape* s : {static_cast<TSWFDefineShape*>(&one), static_cast<TSWFDefineShape*>(&two),
                               static_cast<TSWFDefineShape*>(&three)}) {
        s->SetShapeID(0x0102);
        s->Bounds().SetRect(Rect(0, 0, 200, 100));
    }
    // Body: ID, RECT (nbits 9: 5 + 4 * 9 bits, padded to 6 bytes), two
    // counts, widths, end record: 12 bytes.
    const Bytes expectedBody = BitsToBytes(
        "00000010 00000001 01001 000000000 011001000 000000000 001100100 0000000 "
        "00000000 00000000 0000 0000 000000");
    ASSERT_EQ(expectedBody.size(), 12u);
    struct Case {
        TSWFDefineShape& shape;
        uint8_t headerLow, headerHigh, minVersion;
    };
    const Case cases[] = {
        {one, 0x8C, 0x00, 1},    // 2 * 64 + 12
        {two, 0x8C, 0x05, 3},    // 22 * 64 + 12
        {three, 0x0C, 0x08, 3},  // 32 * 64 + 12
    };
    for (const Case& c : cases) {
        Bytes expected = {c.headerLow, c.headerHigh};
        expected.insert(expected.end(), expectedBody.begin(), expectedBody.end());
        EXPECT_EQ(TagBytes(c.shape), expected) << c.shape.TagID();
        EXPECT_EQ(c.shape.MinVersion(), c.minVersion);
        EXPECT_EQ(c.shape.BodySize(), 12u);
    }
    // DefineShape has no alpha, while a default DefineShape3 has it; the DefineShape2 object had
    // it switched off above.
    EXPECT_FALSE(one.HasAlpha());
    EXPECT_TRUE(three.HasAlpha());
}

TEST(SWFShapes, WriteReadWriteRoundTrips) {
    struct Case {
        const char* name;
        std::function<std::unique_ptr<TSWFDefineShape>()> make;
    };
    const Case cases[] = {
        {"DefineShape", [] { return std::make_unique<TSWFDefineShape>(); }},
        {"DefineShape2",
         [] {
             auto s = std::make_unique<TSWFDefineShape3>();
             s->SetTagID(tagDefineShape2);
             s->SetHasAlpha(false);
             return std::unique_ptr<TSWFDefineShape>(std::move(s));
         }},
        {"DefineShape3", [] { return std::make_unique<TSWFDefineShape3>(); }},
    };
    for (const Case& c : cases) {
        auto shape = c.make();
        FillEverything(*shape);
        // The shape is written once, read into a new object and written again; equal bytes show
        // the reader keeps every field the writer emits.
        const Bytes first = TagBytes(*shape);

        TBytesStream in(first.data(), int64_t(first.size()));
        TBitsEngine reader(in);
        TSWFDefineShape3 back;  // HasAlpha follows the tag code read
        back.ReadFromStream(reader);
        // The reader must have consumed every byte of the tag.
        EXPECT_EQ(reader.Remaining(), 0) << c.name;
        EXPECT_EQ(back.TagID(), shape->TagID()) << c.name;
        EXPECT_EQ(back.HasAlpha(), shape->HasAlpha()) << c.name;
        EXPECT_EQ(TagBytes(back), first) << c.name;

        EXPECT_EQ(back.ShapeID(), 7);
        EXPECT_EQ(back.Bounds().GetRec(), (TSWFRectRec{-100, 3000, -200, 4000}));
        ASSERT_EQ(back.FillStyles().size(), 7u);
        const uint8_t types[] = {0x00, 0x10, 0x12, 0x40, 0x41, 0x42, 0x43};
        for (size_t i = 0; i < 7; ++i) EXPECT_EQ(back.FillStyles()[i]->FillType(), types[i]);
        auto& solid = dynamic_cast<TSWFColorFill&>(*back.FillStyles()[0]);
        // Alpha 0x80 survives only where alpha is written; DefineShape and DefineShape2 read it
        // back as 255.
        EXPECT_EQ(solid.Color().A(), shape->HasAlpha() ? 0x80 : 0xFF) << c.name;
        auto& radial = dynamic_cast<TSWFGradientFill&>(*back.FillStyles()[2]);
        EXPECT_EQ(radial.Count(), 8);
        EXPECT_EQ(radial.Ratios(8), 240);
        EXPECT_EQ(radial.Colors(8).GetRGB(), MakeRGB(8, 16, 24));
        EXPECT_EQ(dynamic_cast<TSWFImageFill&>(*back.FillStyles()[6]).BitmapID(), 0x43);
        ASSERT_EQ(back.LineStyles().size(), 2u);
        EXPECT_EQ(back.LineStyles()[1]->Width(), 40);

        // Record kinds by number: 1 style change, 2 straight edge, 3 curved edge, 0 end, one per
        // record that FillEverything adds.
        const uint8_t kinds[] = {1, 2, 2, 2, 3, 2, 1, 3, 1, 2, 0};
        ASSERT_EQ(back.Records().size(), std::size(kinds)) << c.name;
        for (size_t i = 0; i < std::size(kinds); ++i)
            EXPECT_EQ(back.GetRecord(i).RecordKind(), kinds[i]) << c.name << " record " << i;
        auto& move = dynamic_cast<TSWFStyleChangeRecord&>(back.GetRecord(0));
        EXPECT_TRUE(move.StateMoveTo());
        EXPECT_EQ(move.DeltaX(), 100);
        EXPECT_EQ(move.DeltaY(), 200);
        EXPECT_EQ(move.FillStyle1(), 2);
        auto& styles = dynamic_cast<TSWFStyleChangeRecord&>(back.GetRecord(6));
        EXPECT_TRUE(styles.StateNewStyles());
        EXPECT_EQ(styles.NewFillStyles().size(), 2u);
        EXPECT_EQ(styles.NewLineStyles().size(), 1u);
        EXPECT_EQ(styles.FillBits(), 2);  // the widths of its new tables
        EXPECT_EQ(styles.LineBits(), 1);
        auto& curve = dynamic_cast<TSWFCurvedEdgeRecord&>(back.GetRecord(7));
        EXPECT_EQ(curve.ControlDeltaX(), -1000);
        EXPECT_EQ(curve.AnchorDeltaY(), -30);
        EXPECT_EQ(dynamic_cast<TSWFStraightEdgeRecord&>(back.GetRecord(5)).DeltaY(), -65535);
    }
}

TEST(SWFShapes, AssignMakesDeepCopies) {
    TSWFDefineShape3 original;
    FillEverything(original);
    const Bytes before = TagBytes(original);

    TSWFDefineShape3 copy;
    copy.Records().push_back(std::make_unique<TSWFStraightEdgeRecord>(1, 1));  // replaced
    copy.Assign(original);
    EXPECT_EQ(TagBytes(copy), before);
    EXPECT_EQ(copy.BodySize(), original.BodySize());

    // Changing the original leaves the copy as it was.
    dynamic_cast<TSWFColorFill&>(*original.FillStyles()[0]).Color().SetRGB(MakeRGB(0, 0, 0));
    dynamic_cast<TSWFGradientFill&>(*original.FillStyles()[1]).Colors(3).SetAlpha(9);
    dynamic_cast<TSWFImageFill&>(*original.FillStyles()[3]).Matrix().SetTranslate(0, 0);
    original.LineStyles()[0]->SetWidth(1);
    dynamic_cast<TSWFStraightEdgeRecord&>(original.GetRecord(1)).SetDeltaX(5);
    auto& styles = dynamic_cast<TSWFStyleChangeRecord&>(original.GetRecord(6));
    styles.GetNewFillStyles().clear();
    original.Records().pop_back();
    // The original's bytes changed, so the mutations above took effect; the copy's unchanged bytes
    // show it shares none of those fills, styles or records.
    EXPECT_NE(TagBytes(original), before);
    EXPECT_EQ(TagBytes(copy), before);

    // A copy into a plain DefineShape takes HasAlpha along.
    TSWFDefineShape plain;
    plain.Assign(copy);
    EXPECT_TRUE(plain.HasAlpha());
    // With the tag code set to DefineShape3, the plain shape writes the same bytes, including RGBA
    // fills.
    plain.SetTagID(tagDefineShape3);
    EXPECT_EQ(TagBytes(plain), before);

    // GetRecord takes indices below the record count; an index equal to the count raises.
    EXPECT_THROW(copy.GetRecord(copy.Records().size()), Exception);
    TSWFEnd end;
    // Assign from a tag that is not a shape raises Exception.
    EXPECT_THROW(copy.Assign(end), Exception);
}

TEST(SWFShapes, CopyFailsOnFillTypeWithoutClass) {
    struct Case {
        const char* name;
        std::function<std::unique_ptr<TSWFFillStyle>()> make;
    };
    const Case cases[] = {
        {"unknown type", [] {
             auto f = SolidFill(1, 2, 3);
             // 0x13 has no fill class.
             f->SetFillType(0x13);
             return std::unique_ptr<TSWFFillStyle>(std::move(f));
         }},
        {"type of another class", [] {
             auto f = ImageFill(fillClippedBitmap, 1, 0, 0);
             // An image fill object labelled as solid, so its type does not match its class.
             f->SetFillType(fillSolid);
             return std::unique_ptr<TSWFFillStyle>(std::move(f));
         }},
    };
    for (const Case& c : cases) {
        TSWFDefineShape source;
        source.FillStyles().push_back(c.make());
        TSWFDefineShape target;
        target.SetShapeID(3);
        target.FillStyles().push_back(SolidFill(1, 1, 1));
        // Assign raises, and the checks that follow show it changed neither the ID nor the fill
        // table.
        EXPECT_THROW(target.Assign(source), Exception) << c.name;
        EXPECT_EQ(target.ShapeID(), 3) << c.name;  // left as it was
        EXPECT_EQ(target.FillStyles().size(), 1u) << c.name;
        // The same inside a style-change record's new styles.
        TSWFStyleChangeRecord record, into;
        record.GetNewFillStyles().push_back(c.make());
        EXPECT_THROW(into.Assign(record), Exception) << c.name;
    }
    TSWFColorFill solid;
    TSWFImageFill image;
    // Assign between different fill classes, or between different record classes, raises as well.
    EXPECT_THROW(solid.Assign(image), Exception);
    TSWFStraightEdgeRecord edge;
    TSWFStyleChangeRecord change;
    EXPECT_THROW(edge.Assign(change), Exception);
}

TEST(SWFShapes, GradientEntriesStayWithinEight) {
    TSWFGradientFill g;
    EXPECT_EQ(g.Count(), 2);
    // Count must be between 1 and 8; a rejected count leaves the old one in place.
    EXPECT_THROW(g.SetCount(0), Exception);
    EXPECT_THROW(g.SetCount(9), Exception);
    EXPECT_EQ(g.Count(), 2);
    g.SetCount(8);
    EXPECT_EQ(g.Count(), 8);
    // Entry indices start at 1, so index 0 raises, and so does index 9 with eight entries.
    EXPECT_THROW(g.Colors(0), Exception);
    EXPECT_THROW(g.Colors(9), Exception);
    EXPECT_THROW(g.SetRatios(9, 1), Exception);
    // New entries have an RGB colour with alpha 255.
    EXPECT_FALSE(g.Colors(8).HasAlpha());
    EXPECT_EQ(g.Colors(8).A(), 255);
}

TEST(SWFShapes, StyleSettersSetTheirFlags) {
    TSWFStyleChangeRecord r;
    EXPECT_EQ(r.RecordKind(), rkStyleChange);
    r.SetFillStyle0(3);
    r.SetLineStyle(2);
    EXPECT_TRUE(r.StateFillStyle0());
    EXPECT_FALSE(r.StateFillStyle1());
    EXPECT_TRUE(r.StateLineStyle());
    EXPECT_EQ(r.FillStyle0(), 3);
    EXPECT_EQ(r.LineStyle(), 2);
    EXPECT_FALSE(r.StateNewStyles());
    // Fetching the new line table, even with nothing added to it, is enough to set the new-styles
    // flag.
    r.GetNewLineStyles();
    EXPECT_TRUE(r.StateNewStyles());

    // The shape's writer clears the line flag when there are no line styles.
    TSWFDefineShape s;
    s.FillStyles().push_back(SolidFill(1, 2, 3));
    auto record = std::make_unique<TSWFStyleChangeRecord>();
    record->SetFillStyle1(1);
    record->SetLineStyle(1);
    // The raw pointer stays valid after the move because the shape's list now owns the same
    // object; the test uses it to see what writing changed.
    TSWFStyleChangeRecord* p = record.get();
    s.Records().push_back(std::move(record));
    // Written only for its effect: the writer updates the record's flags and widths.
    BodyBytes(s);
    EXPECT_FALSE(p->StateLineStyle());
    EXPECT_TRUE(p->StateFillStyle1());
    // The writer stores the widths in force: 1 fill bit for the one fill, and 0 line bits.
    EXPECT_EQ(p->FillBits(), 1);
    EXPECT_EQ(p->LineBits(), 0);
}

TEST(SWFShapes, ValuesThatDoNotFitRaise) {
    struct Case {
        const char* name;
        std::function<void()> write;
        const char* message;
    };
    // INT32_MIN has no int32 negation; its case expects the magnitude 2147483648 in the message.
    const int32_t kMin = std::numeric_limits<int32_t>::min();
    // Edge deltas are limited to magnitude 65535 in either sign, and moves to 2^30 - 1. Each case
    // must raise EWriteError with the given message text.
    const Case cases[] = {
        {"straight edge 65536", [] { TSWFStraightEdgeRecord r(65536, 0); RecordBytes(r); },
         "straight edge delta out of range"},
        {"straight edge -65536", [] { TSWFStraightEdgeRecord r(1, -65536); RecordBytes(r); },
         "straight edge delta out of range"},
        {"straight edge INT32_MIN", [=] { TSWFStraightEdgeRecord r(kMin, 0); RecordBytes(r); },
         "magnitude 2147483648"},
        {"curved edge 70000", [] { TSWFCurvedEdgeRecord r(0, 0, 0, 70000); RecordBytes(r); },
         "curved edge delta out of range"},
        {"move 2^30",
         [] {
             TSWFStyleChangeRecord r;
             r.SetDeltaY(-(1 << 30));
             r.SetStateMoveTo(true);
             RecordBytes(r);
         },
         "move out of range"},
        {"fill index wider than fill bits",
         [] {
             TSWFStyleChangeRecord r;
             // One fill bit holds only index 1; index 2 needs two bits.
             r.SetFillBits(1);
             r.SetFillStyle1(2);
             RecordBytes(r);
         },
         "fill style 1 index 2 does not fit 1 bits"},
        {"line index with no line bits under new styles",
         [] {
             TSWFDefineShape s;
             auto r = std::make_unique<TSWFStyleChangeRecord>();
             r->GetNewLineStyles().push_back(Line(20, 0, 0, 0));
             r->SetLineStyle(1);  // written with the shape's line width, 0
             s.Records().push_back(std::move(r));
             BodyBytes(s);
         },
         "line style index 1 does not fit 0 bits"},
        {"32768 fill styles",
         [] {
             TSWFDefineShape s;
             for (int i = 0; i < 32768; ++i) s.FillStyles().push_back(SolidFill(0, 0, 0));
             BodyBytes(s);
         },
         "at most 32767 fit"},
    };
    for (const Case& c : cases) ExpectRaises<EWriteError>(c.name, c.write, c.message);
    // Without a move, an out-of-range point is not written and not checked.
    TSWFStyleChangeRecord r;
    r.SetFillBits(1);
    r.SetFillStyle0(1);
    r.SetDeltaX(1 << 30);
    // Only the flags and the fill style 0 index, in one bit, are written; the delta is left out.
    EXPECT_EQ(RecordBytes(r), BitsToBytes("0 0 0 0 1 0 1"));
}

TEST(SWFShapes, MalformedBodiesRaise) {
    // A valid body to cut short.
    TSWFDefineShape3 full;
    full.SetTagID(tagDefineShape2);
    full.SetHasAlpha(false);
    full.SetShapeID(9);
    full.FillStyles().push_back(SolidFill(1, 2, 3));
    full.Records().push_back(std::make_unique<TSWFStraightEdgeRecord>(1000, 0));
    full.Records().push_back(std::make_unique<TSWFStraightEdgeRecord>(0, 1000));
    // Two edges and one solid RGB fill; this body is cut short in one case, and read whole further
    // down.
    const Bytes body = BodyBytes(full);

    struct Case {
        const char* name;
        Bytes body;
        const char* message;
    };
    // Each body starts with ShapeID 9 (00001001 00000000) and an empty RECT, and the messages name
    // that ID and tag code 22. The gradient cases give 9 and 0 as the entry count, outside 1 to 8.
    // The count cases claim more styles than the remaining bytes hold: 0xFF, then 65535 fills; or
    // 2 line styles with only three bytes left.
    const Case cases[] = {
        {"records run past the body", Bytes(body.begin(), body.end() - 1),
         "SWF shape 9: Unexpected end of body of SWF tag 22"},
        {"no end record before the body ends",
         BitsToBytes("00001001 00000000 00000 000 00000000 00000000 0000 0000 "
                     "1 1 0110 0 0 01100100"),
         "SWF shape 9: Unexpected end of body of SWF tag 22"},
        {"fill style type without class", BitsToBytes("00001001 00000000 00000 000 00000001 00010011"),
         "SWF shape 9: fill style of unknown type 0x13"},
        {"gradient with 9 entries",
         BitsToBytes("00001001 00000000 00000 000 00000001 00010000 0 0 00000 0 00001001"),
         "9 entries"},
        {"gradient with 0 entries",
         BitsToBytes("00001001 00000000 00000 000 00000001 00010010 0 0 00000 0 00000000 "
                     "00000000 00000000 0000 0000 000000"),
         "0 entries"},
        {"fill count beyond the body", BitsToBytes("00001001 00000000 00000 000 11111111 11111111 11111111"),
         "table claims 65535 fill styles"},
        {"line count beyond the body",
         BitsToBytes("00001001 00000000 00000 000 00000000 00000010 00000000 00000000 00000000"),
         "table claims 2 line styles"},
        {"unknown fill type in new styles",
         BitsToBytes("00001001 00000000 00000 000 00000000 00000000 0000 0000 "
                     "0 1 0 0 0 1 00000 00000 00000001 00010011"),
         "unknown type 0x13"},
    };
    // The shape starts with ID 4 and no records, and both must be unchanged after each failed
    // read.
    for (const Case& c : cases) {
        TSWFDefineShape3 shape;
        shape.SetTagID(tagDefineShape2);
        shape.SetShapeID(4);
        ExpectRaises<EReadError>(
            c.name, [&] { shape.ReadBodyFromBytes(c.body.data(), c.body.size()); }, c.message);
        EXPECT_EQ(shape.ShapeID(), 4) << c.name;  // left as it was
        EXPECT_TRUE(shape.Records().empty()) << c.name;
    }

    // The whole body read, exactly.
    TSWFDefineShape3 ok;
    ok.SetTagID(tagDefineShape2);
    ok.ReadBodyFromBytes(body.data(), body.size());
    EXPECT_FALSE(ok.HasAlpha());
    EXPECT_EQ(ok.Records().size(), 3u);
    EXPECT_EQ(BodyBytes(ok), body);

    // A tag header shorter than the shape inside it.
    Bytes tag = TagBytes(full);
    tag[0] = uint8_t(tag[0] - 1);
    tag.pop_back();
    TBytesStream in(tag.data(), int64_t(tag.size()));
    TBitsEngine reader(in);
    TSWFDefineShape3 cut;
    EXPECT_THROW(cut.ReadFromStream(reader), EReadError);
}
