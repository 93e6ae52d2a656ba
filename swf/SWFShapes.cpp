/*
 * Reads and writes shape definitions: fill and line style tables, the bit-packed shape records
 * (style change, straight edge, curved edge and end) and the DefineShape tag that holds them. On
 * writing, WriteBody emits the ID, bounds, style tables and initial bit widths, then pushes the
 * shape's alpha and the current widths into each style-change record before that record writes
 * itself, and carries on with the widths a record with new styles set. On reading, ReadBody copies
 * the body into a bounded engine and ParseBody decodes everything into locals, changing the shape
 * only when the whole body has been read. The Create and Clone factories map type bytes and record
 * kinds to classes, and every Assign deep-copies through them.
 */
#include "swf/SWFShapes.h"

#include <string>
#include <typeinfo>
#include <utility>

#include "platform/Exceptions.h"
#include "platform/Stream.h"

namespace qv {

namespace {

// Largest edge delta: NumBits - 2 has to fit 4 bits, so NumBits <= 17 and a
// magnitude (plus its sign bit) needs at most 17 bits.
constexpr uint32_t kMaxEdgeDelta = 65535;
// Largest move coordinate: MoveBits has to fit 5 bits (at most 31).
constexpr uint32_t kMaxMoveDelta = (uint32_t(1) << 30) - 1;

// Two upper-case hex digits for messages, e.g. 0x4A gives "0x4A".
std::string Hex2(uint8_t v) {
    const char* digits = "0123456789ABCDEF";
    return std::string("0x") + digits[v >> 4] + digits[v & 15];
}

// Width of the signed fields of an edge, checked against what the 4-bit
// NumBits field can carry.
uint8_t EdgeBits(uint32_t magnitude, const char* record) {
    // Checked before the width is derived, so an edge too long for the 4-bit NumBits field raises
    // an error instead of a wrapped field.
    if (magnitude > kMaxEdgeDelta)
        throw EWriteError(std::string("SWF ") + record + " delta out of range: magnitude " +
                          std::to_string(magnitude) + " exceeds " +
                          std::to_string(kMaxEdgeDelta) + " twips");
    return GetSignedBitsCount(int32_t(magnitude), 1);
}

void WriteColor(TBitsEngine& engine, const TSWFRGBA& color, bool withAlpha) {
    // Alpha chooses a 4-byte RGBA colour, otherwise a 3-byte RGB one.
    if (withAlpha) engine.WriteRGBA(color.GetRGBA());
    else engine.WriteRGB(color.GetRGB());
}

void ReadColor(TBitsEngine& engine, TSWFRGBA& color, bool withAlpha) {
    // Set before the read; with no alpha this also makes the colour opaque, so an RGB read never
    // keeps an old alpha.
    color.SetHasAlpha(withAlpha);
    if (withAlpha) color.SetRGBA(engine.ReadRGBA());
    else color.SetRGB(engine.ReadRGB());
}

// Style count: one byte for 0..254; 255 and more as 0xFF and a word. A
// count whose bit width would not fit the 4-bit NumFillBits / NumLineBits
// field is refused.
void WriteStyleCount(TBitsEngine& engine, size_t count, const char* what) {
    // Checked before anything is written, so a refused table leaves no partial bytes.
    if (count > kSWFMaxStylesPerTable)
        throw EWriteError("SWF shape has " + std::to_string(count) + " " + what +
                          " styles in one table; at most " +
                          std::to_string(kSWFMaxStylesPerTable) + " fit");
    // 254 and below take one byte; 255 itself must take the escape, since the byte 0xFF means a
    // word follows: 10 writes 0x0A, 300 writes 0xFF, then the word 300.
    if (count <= 254) {
        engine.WriteByte(uint8_t(count));
    } else {
        engine.WriteByte(0xFF);
        engine.WriteWord(uint16_t(count));
    }
}

// A count from the data, checked against the bytes left: each style takes
// at least minSize bytes.
uint32_t ReadStyleCount(TBitsEngine& engine, uint32_t minSize, const char* what) {
    const uint8_t first = engine.ReadByte();
    // 0xFF is the escape for a 16-bit count.
    const uint32_t count = first == 0xFF ? engine.ReadWord() : first;
    // The product is computed in 64 bits; e.g. a table claiming 1000 fill styles with 200 bytes
    // left fails here, before any style is created.
    if (int64_t(count) * minSize > engine.Remaining())
        throw EReadError("style table claims " + std::to_string(count) + " " + what +
                         " styles but only " + std::to_string(engine.Remaining()) +
                         " bytes are left");
    return count;
}

// Each style takes the table's HasAlpha before it is written.
void WriteFillStyles(TBitsEngine& engine, TSWFFillStyleList& list, bool hasAlpha) {
    WriteStyleCount(engine, list.size(), "fill");
    for (auto& fill : list) {
        if (!fill) throw EWriteError("SWF shape has an empty fill style entry");
        // The table's flag overrides the style's own, so within one shape every colour is written
        // in the same width.
        fill->SetHasAlpha(hasAlpha);
        fill->WriteToStream(engine);
    }
}

void WriteLineStyles(TBitsEngine& engine, TSWFLineStyleList& list, bool hasAlpha) {
    WriteStyleCount(engine, list.size(), "line");
    for (auto& line : list) {
        if (!line) throw EWriteError("SWF shape has an empty line style entry");
        // Line styles write by their colour's own HasAlpha, so the table's flag is pushed into the
        // colour.
        line->Color().SetHasAlpha(hasAlpha);
        line->WriteToStream(engine);
    }
}

// The type byte chooses the class; a type with no class ends the read.
// Read errors get the shape named by the caller.
TSWFFillStyleList ReadFillStyles(TBitsEngine& engine, bool hasAlpha) {
    // A fill style takes at least its type byte.
    const uint32_t count = ReadStyleCount(engine, 1, "fill");
    TSWFFillStyleList list;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t type = engine.ReadByte();
        std::unique_ptr<TSWFFillStyle> fill = CreateFillStyle(type);
        // A style of unknown type has no known length, so the rest of the table cannot be skipped
        // and the read fails.
        if (!fill) throw EReadError("fill style of unknown type " + Hex2(type));
        // Colour and gradient fills read their colours by HasAlpha, so it is set before
        // ReadFromStream, which starts after the type byte already taken here.
        fill->SetHasAlpha(hasAlpha);
        fill->ReadFromStream(engine);
        list.push_back(std::move(fill));
    }
    return list;
}

TSWFLineStyleList ReadLineStyles(TBitsEngine& engine, bool hasAlpha) {
    // Width (2 bytes) plus an RGBA (4) or RGB (3) colour.
    const uint32_t count = ReadStyleCount(engine, hasAlpha ? 6 : 5, "line");
    TSWFLineStyleList list;
    for (uint32_t i = 0; i < count; ++i) {
        auto line = std::make_unique<TSWFLineStyle>();
        line->ReadFromStream(engine, hasAlpha);
        list.push_back(std::move(line));
    }
    return list;
}

TSWFFillStyleList CloneFills(const TSWFFillStyleList& source) {
    TSWFFillStyleList list;
    for (const auto& fill : source) {
        if (!fill) throw Exception("Cannot copy an empty SWF fill style entry");
        // Copies go through the factory, so each copy has the source's exact class and fill type.
        list.push_back(CloneFillStyle(*fill));
    }
    return list;
}

TSWFLineStyleList CloneLines(const TSWFLineStyleList& source) {
    TSWFLineStyleList list;
    for (const auto& line : source) {
        if (!line) throw Exception("Cannot copy an empty SWF line style entry");
        auto copy = std::make_unique<TSWFLineStyle>();
        // Copies width, colour and alpha format.
        copy->Assign(*line);
        list.push_back(std::move(copy));
    }
    return list;
}

[[noreturn]] void AssignMismatch(const std::type_info& source, const std::type_info& target) {
    throw Exception(std::string("Cannot assign ") + source.name() + " to " + target.name());
}

// Writes an index into its field; an index the width cannot hold would
// select another style, so it is refused.
void WriteStyleIndex(TBitsEngine& engine, uint16_t index, uint8_t bits, const char* what) {
    // The index must be below 2 to the power of bits: with 2 bits, 4 is refused while 3 passes; at
    // 16 bits or more every uint16_t fits and the check is skipped.
    if (bits < 16 && index >= (uint32_t(1) << bits))
        throw EWriteError(std::string("SWF style change: ") + what + " index " +
                          std::to_string(index) + " does not fit " + std::to_string(bits) +
                          " bits");
    engine.WriteBits(index, bits);
}

}  // namespace

// --- fill styles -----------------------------------------------------------

void TSWFFillStyle::CheckSameClass(const TSWFFillStyle& source) const {
    // Exact class, not just a common base: a gradient fill cannot be assigned into a colour fill.
    if (typeid(source) != typeid(*this)) AssignMismatch(typeid(source), typeid(*this));
}

void TSWFFillStyle::Assign(const TSWFFillStyle& source) {
    CheckSameClass(source);
    FHasAlpha = source.FHasAlpha;
    // The fill type is copied too, so a radial gradient stays radial.
    FFillType = source.FFillType;
}

void TSWFColorFill::Assign(const TSWFFillStyle& source) {
    TSWFFillStyle::Assign(source);
    // The cast rests on the class check above. HasAlpha is copied first because TSWFRGBA::Assign
    // raises it only for alpha below 255: a source with alpha but A 255 would otherwise be copied
    // without its alpha.
    FColor.SetHasAlpha(static_cast<const TSWFColorFill&>(source).FColor.HasAlpha());
    FColor.Assign(static_cast<const TSWFColorFill&>(source).FColor);
}

// FillStyleType u8 (0x00), Color RGB or RGBA.
void TSWFColorFill::WriteToStream(TBitsEngine& engine) {
    engine.WriteByte(FillType());
    WriteColor(engine, FColor, HasAlpha());
}

// The type byte has been taken by the caller.
void TSWFColorFill::ReadFromStream(TBitsEngine& engine) { ReadColor(engine, FColor, HasAlpha()); }

TSWFGradientFill::TSWFGradientFill() : TSWFFillStyle(fillLinearGradient) {
    // A new gradient has two entries, the second with ratio 255.
    Colors(1);
    Colors(2);
    FRatios[1] = 255;
}

size_t TSWFGradientFill::Slot(int index) {
    // Entries are numbered from 1: index 1 is slot 0; 0 or anything past kSWFMaxGradientEntries
    // raises.
    if (index < 1 || index > kSWFMaxGradientEntries)
        throw Exception("SWF gradient entry " + std::to_string(index) + " out of range 1 to " +
                        std::to_string(kSWFMaxGradientEntries));
    return size_t(index - 1);
}

void TSWFGradientFill::SetCount(uint8_t value) {
    if (value < 1 || value > kSWFMaxGradientEntries)
        throw Exception("SWF gradient count " + std::to_string(value) + " out of range 1 to " +
                        std::to_string(kSWFMaxGradientEntries));
    FCount = value;
}

TSWFRGBA& TSWFGradientFill::Colors(int index) {
    auto& slot = FColors[Slot(index)];
    // A missing slot is created opaque with R, G and B 0, so an entry never set writes as black.
    if (!slot) slot = std::make_unique<TSWFRGBA>(false);
    return *slot;
}

uint8_t TSWFGradientFill::Ratios(int index) const { return FRatios[Slot(index)]; }

void TSWFGradientFill::SetRatios(int index, uint8_t value) { FRatios[Slot(index)] = value; }

void TSWFGradientFill::Assign(const TSWFFillStyle& source) {
    TSWFFillStyle::Assign(source);
    const auto& s = static_cast<const TSWFGradientFill&>(source);
    // The base part was copied already; the check keeps a self-assign from touching the colour
    // slots.
    if (this == &s) return;
    FCount = s.FCount;
    FMatrix.Assign(s.FMatrix);
    FRatios = s.FRatios;
    for (size_t i = 0; i < FColors.size(); ++i) {
        // Every slot is mirrored, including those past FCount; an empty source slot empties the
        // target slot.
        if (!s.FColors[i]) {
            FColors[i].reset();
            continue;
        }
        if (!FColors[i]) FColors[i] = std::make_unique<TSWFRGBA>(false);
        // Copied first for the same reason as in TSWFColorFill::Assign.
        FColors[i]->SetHasAlpha(s.FColors[i]->HasAlpha());
        FColors[i]->Assign(*s.FColors[i]);
    }
}

// FillStyleType u8 (0x10 / 0x12), GradientMatrix MATRIX, NumGradients u8,
// then per entry Ratio u8 and Color RGB or RGBA.
void TSWFGradientFill::WriteToStream(TBitsEngine& engine) {
    engine.WriteByte(FillType());
    engine.WriteMatrix(FMatrix.GetRec());
    engine.WriteByte(FCount);
    // Only the first FCount entries are written; Colors creates any missing slot on the way.
    for (int i = 1; i <= FCount; ++i) {
        engine.WriteByte(Ratios(i));
        WriteColor(engine, Colors(i), HasAlpha());
    }
}

void TSWFGradientFill::ReadFromStream(TBitsEngine& engine) {
    FMatrix.SetRec(engine.ReadMatrix());
    const uint8_t count = engine.ReadByte();
    // Validated before the entries are read, so a count of 0 or one over the limit never reaches
    // the slot table.
    if (count < 1 || count > kSWFMaxGradientEntries)
        throw EReadError("SWF gradient has " + std::to_string(count) + " entries; 1 to " +
                         std::to_string(kSWFMaxGradientEntries) + " are allowed");
    FCount = count;
    for (int i = 1; i <= count; ++i) {
        SetRatios(i, engine.ReadByte());
        // Colors creates the slot if needed, so a read can grow a gradient past its two initial
        // entries.
        ReadColor(engine, Colors(i), HasAlpha());
    }
}

void TSWFImageFill::Assign(const TSWFFillStyle& source) {
    TSWFFillStyle::Assign(source);
    const auto& s = static_cast<const TSWFImageFill&>(source);
    FBitmapID = s.FBitmapID;
    FMatrix.Assign(s.FMatrix);
}

// FillStyleType u8 (0x40..0x43), BitmapId u16, BitmapMatrix MATRIX.
void TSWFImageFill::WriteToStream(TBitsEngine& engine) {
    engine.WriteByte(FillType());
    engine.WriteWord(FBitmapID);
    engine.WriteMatrix(FMatrix.GetRec());
}

void TSWFImageFill::ReadFromStream(TBitsEngine& engine) {
    FBitmapID = engine.ReadWord();
    FMatrix.SetRec(engine.ReadMatrix());
}

std::unique_ptr<TSWFFillStyle> CreateFillStyle(uint8_t fillType) {
    std::unique_ptr<TSWFFillStyle> fill;
    switch (fillType) {
    case fillSolid:
        fill = std::make_unique<TSWFColorFill>();
        break;
    case fillLinearGradient:
    case fillRadialGradient:
        fill = std::make_unique<TSWFGradientFill>();
        break;
    case fillRepeatingBitmap:
    case fillClippedBitmap:
    case fillRepeatingBitmapHard:
    case fillClippedBitmapHard:
        fill = std::make_unique<TSWFImageFill>();
        break;
    default:
        // Unknown types yield null and the caller decides: ReadFillStyles and CloneFillStyle both
        // raise.
        return nullptr;
    }
    // The exact type byte is kept, e.g. 0x12 gives a gradient that writes 0x12 again.
    fill->SetFillType(fillType);
    return fill;
}

std::unique_ptr<TSWFFillStyle> CloneFillStyle(const TSWFFillStyle& source) {
    std::unique_ptr<TSWFFillStyle> fill = CreateFillStyle(source.FillType());
    if (!fill)
        throw Exception("Cannot copy an SWF fill style of unknown type " + Hex2(source.FillType()));
    // Assign repeats the class check, which the factory has already met.
    fill->Assign(source);
    return fill;
}

// --- line style --------------------------------------------------------------

void TSWFLineStyle::Assign(const TSWFLineStyle& source) {
    FWidth = source.FWidth;
    // Set first for the same reason as in TSWFColorFill::Assign.
    FColor.SetHasAlpha(source.FColor.HasAlpha());
    FColor.Assign(source.FColor);
}

// Width u16, Color RGB or RGBA.
void TSWFLineStyle::WriteToStream(TBitsEngine& engine) {
    engine.WriteWord(FWidth);
    // The colour's own HasAlpha decides the width; inside a shape WriteLineStyles sets it before
    // this call.
    WriteColor(engine, FColor, FColor.HasAlpha());
}

void TSWFLineStyle::ReadFromStream(TBitsEngine& engine, bool hasAlpha) {
    FWidth = engine.ReadWord();
    ReadColor(engine, FColor, hasAlpha);
}

// --- shape records -----------------------------------------------------------

void TSWFShapeRecord::Assign(const TSWFShapeRecord& source) {
    // Only the exact class is accepted; the subclasses cast after this check.
    if (typeid(source) != typeid(*this)) AssignMismatch(typeid(source), typeid(*this));
}

// Edge flag 0 followed by five zero flags: the end-of-shape marker.
void TSWFEndShapeRecord::WriteToStream(TBitsEngine& engine) { engine.WriteBits(0, 6); }

void TSWFStraightEdgeRecord::Assign(const TSWFShapeRecord& source) {
    TSWFShapeRecord::Assign(source);
    const auto& s = static_cast<const TSWFStraightEdgeRecord&>(source);
    FDeltaX = s.FDeltaX;
    FDeltaY = s.FDeltaY;
}

// The shortest form: a horizontal or vertical line carries one delta.
void TSWFStraightEdgeRecord::WriteToStream(TBitsEngine& engine) {
    // A zero-length edge writes nothing, so it vanishes from the output.
    if (FDeltaX == 0 && FDeltaY == 0) return;
    // One width for both deltas, sized by the larger magnitude; the field below stores it minus 2.
    const uint8_t n = EdgeBits(MaxAbs2(FDeltaX, FDeltaY), "straight edge");
    engine.WriteBit(true);  // edge
    engine.WriteBit(true);  // straight
    engine.WriteBits(n - 2u, 4);
    if (FDeltaX != 0 && FDeltaY != 0) {
        engine.WriteBit(true);  // general line
        engine.WriteSBits(FDeltaX, n);
        engine.WriteSBits(FDeltaY, n);
    } else {
        // Only one delta is non-zero here; e.g. DeltaX 0 and DeltaY -40 write bits 1, 1, n - 2, 0,
        // 1, then -40 in n bits.
        engine.WriteBit(false);
        engine.WriteBit(FDeltaX == 0);  // vertical
        engine.WriteSBits(FDeltaX == 0 ? FDeltaY : FDeltaX, n);
    }
}

void TSWFStyleChangeRecord::SetFillStyle0(uint16_t index) {
    FFillStyle0 = index;
    FStateFillStyle0 = true;
}

void TSWFStyleChangeRecord::SetFillStyle1(uint16_t index) {
    FFillStyle1 = index;
    FStateFillStyle1 = true;
}

void TSWFStyleChangeRecord::SetLineStyle(uint16_t index) {
    FLineStyle = index;
    FStateLineStyle = true;
}

// Handing out the list marks the record as bringing new styles, even if the caller only reads it.
TSWFFillStyleList& TSWFStyleChangeRecord::GetNewFillStyles() {
    FStateNewStyles = true;
    return FNewFillStyles;
}

TSWFLineStyleList& TSWFStyleChangeRecord::GetNewLineStyles() {
    FStateNewStyles = true;
    return FNewLineStyles;
}

void TSWFStyleChangeRecord::Assign(const TSWFShapeRecord& source) {
    // Copies the move point, held in the straight-edge deltas, after the class check.
    TSWFStraightEdgeRecord::Assign(source);
    const auto& s = static_cast<const TSWFStyleChangeRecord&>(source);
    TSWFFillStyleList fills;
    TSWFLineStyleList lines;
    // Copies are built into locals before any field changes, so a failing clone leaves the target
    // as it was.
    if (s.FStateNewStyles) {
        fills = CloneFills(s.FNewFillStyles);
        lines = CloneLines(s.FNewLineStyles);
    }
    FFillBits = s.FFillBits;
    FLineBits = s.FLineBits;
    FFillStyle0 = s.FFillStyle0;
    FFillStyle1 = s.FFillStyle1;
    FLineStyle = s.FLineStyle;
    FStateFillStyle0 = s.FStateFillStyle0;
    FStateFillStyle1 = s.FStateFillStyle1;
    FStateLineStyle = s.FStateLineStyle;
    FStateMoveTo = s.FStateMoveTo;
    FStateNewStyles = s.FStateNewStyles;
    FHasAlpha = s.FHasAlpha;
    FNewFillStyles = std::move(fills);
    FNewLineStyles = std::move(lines);
}

void TSWFStyleChangeRecord::WriteToStream(TBitsEngine& engine) {
    // A record without a style flag always moves, even when StateMoveTo is
    // clear: five zero flags would read as the end of the shape. A record
    // that only brings new styles therefore moves to its point too.
    const bool move =
        (FStateFillStyle0 || FStateFillStyle1 || FStateLineStyle) ? FStateMoveTo : true;
    // Both deltas share one width, taken from the larger magnitude.
    const uint32_t moveMagnitude = MaxAbs2(DeltaX(), DeltaY());
    if (move && moveMagnitude > kMaxMoveDelta)
        throw EWriteError("SWF style change move out of range: magnitude " +
                          std::to_string(moveMagnitude) + " exceeds " +
                          std::to_string(kMaxMoveDelta) + " twips");

    engine.WriteBit(false);  // not an edge
    // The five flags, most significant first: new styles, line style, fill style 1, fill style 0,
    // move.
    engine.WriteBits((FStateNewStyles ? scNewStyles : 0) | (FStateLineStyle ? scLineStyle : 0) |
                         (FStateFillStyle1 ? scFillStyle1 : 0) | (FStateFillStyle0 ? scFillStyle0 : 0) |
                         (move ? scMoveTo : 0),
                     5);
    if (move) {
        // The width goes into a 5-bit field; the range check above keeps it at most 31.
        const uint8_t m = GetSignedBitsCount(int32_t(moveMagnitude), 1);
        engine.WriteBits(m, 5);
        engine.WriteSBits(DeltaX(), m);
        engine.WriteSBits(DeltaY(), m);
    }
    // The widths are the ones TSWFDefineShape::WriteBody stored on the record just before this
    // call.
    if (FStateFillStyle0) WriteStyleIndex(engine, FFillStyle0, FFillBits, "fill style 0");
    if (FStateFillStyle1) WriteStyleIndex(engine, FFillStyle1, FFillBits, "fill style 1");
    if (FStateLineStyle) WriteStyleIndex(engine, FLineStyle, FLineBits, "line style");
    if (FStateNewStyles) {
        // The new tables start on a byte boundary.
        engine.FlushBits(true);
        WriteFillStyles(engine, FNewFillStyles, FHasAlpha);
        WriteLineStyles(engine, FNewLineStyles, FHasAlpha);
        // Stored back on the record; TSWFDefineShape::WriteBody reads them after this write and
        // uses them for the records that follow.
        FFillBits = GetBitsCount(uint32_t(FNewFillStyles.size()));
        FLineBits = GetBitsCount(uint32_t(FNewLineStyles.size()));
        engine.WriteBits(FFillBits, 4);
        engine.WriteBits(FLineBits, 4);
    }
}

void TSWFCurvedEdgeRecord::Assign(const TSWFShapeRecord& source) {
    TSWFShapeRecord::Assign(source);
    const auto& s = static_cast<const TSWFCurvedEdgeRecord&>(source);
    FAnchorDeltaX = s.FAnchorDeltaX;
    FAnchorDeltaY = s.FAnchorDeltaY;
    FControlDeltaX = s.FControlDeltaX;
    FControlDeltaY = s.FControlDeltaY;
}

void TSWFCurvedEdgeRecord::WriteToStream(TBitsEngine& engine) {
    // An all-zero curve writes nothing.
    if (FAnchorDeltaX == 0 && FAnchorDeltaY == 0 && FControlDeltaX == 0 && FControlDeltaY == 0)
        return;
    const uint8_t n =
        EdgeBits(MaxAbs4(FAnchorDeltaX, FAnchorDeltaY, FControlDeltaX, FControlDeltaY),
                 "curved edge");
    engine.WriteBit(true);   // edge
    engine.WriteBit(false);  // curved
    engine.WriteBits(n - 2u, 4);
    // Control point before anchor, as ParseBody reads them.
    engine.WriteSBits(FControlDeltaX, n);
    engine.WriteSBits(FControlDeltaY, n);
    engine.WriteSBits(FAnchorDeltaX, n);
    engine.WriteSBits(FAnchorDeltaY, n);
}

std::unique_ptr<TSWFShapeRecord> CreateShapeRecord(uint8_t kind) {
    switch (kind) {
    case rkEndShape: return std::make_unique<TSWFEndShapeRecord>();
    case rkStyleChange: return std::make_unique<TSWFStyleChangeRecord>();
    case rkStraightEdge: return std::make_unique<TSWFStraightEdgeRecord>();
    case rkCurvedEdge: return std::make_unique<TSWFCurvedEdgeRecord>();
    // Unknown kinds give null; CloneShapeRecord raises on it.
    default: return nullptr;
    }
}

std::unique_ptr<TSWFShapeRecord> CloneShapeRecord(const TSWFShapeRecord& source) {
    std::unique_ptr<TSWFShapeRecord> record = CreateShapeRecord(source.RecordKind());
    if (!record)
        throw Exception("Cannot copy an SWF shape record of unknown kind " +
                        std::to_string(source.RecordKind()));
    record->Assign(source);
    return record;
}

// --- shape tags --------------------------------------------------------------

TSWFShapeRecord& TSWFDefineShape::GetRecord(size_t index) const {
    // An empty entry is refused as well as an index past the end.
    if (index >= FRecords.size() || !FRecords[index])
        throw Exception("SWF shape record " + std::to_string(index) + " out of range (" +
                        std::to_string(FRecords.size()) + " records)");
    return *FRecords[index];
}

void TSWFDefineShape::Assign(const TBasedSWFObject& source) {
    const auto& s = SourceAs<TSWFDefineShape>(source);
    // All copies are made before any field changes, so a failed copy leaves the target as it was.
    TSWFShapeRecordList records;
    for (const auto& record : s.FRecords) {
        if (!record) throw Exception("Cannot copy an empty SWF shape record entry");
        records.push_back(CloneShapeRecord(*record));
    }
    TSWFFillStyleList fills = CloneFills(s.FFillStyles);
    TSWFLineStyleList lines = CloneLines(s.FLineStyles);
    TSWFObject::Assign(s);
    FShapeID = s.FShapeID;
    FBounds.Assign(s.FBounds);
    FHasAlpha = s.FHasAlpha;
    FRecords = std::move(records);
    FFillStyles = std::move(fills);
    FLineStyles = std::move(lines);
}

// Records are written as the list holds them, with these choices:
// - each style-change record takes the shape's HasAlpha and the current
//   bit widths; without new styles of its own, its fill flags are cleared
//   when there are no fill styles (width 0), its line flag when there are
//   no line styles;
// - end records inside the list are dropped; exactly one ends the shape;
// - after a record with new styles, its widths apply to what follows.
void TSWFDefineShape::WriteBody(TBitsEngine& engine) {
    engine.WriteWord(FShapeID);
    engine.WriteTRect(FBounds.GetRect());
    WriteFillStyles(engine, FFillStyles, FHasAlpha);
    WriteLineStyles(engine, FLineStyles, FHasAlpha);
    // The first widths follow the sizes of the shape's own tables.
    uint8_t fillBits = GetBitsCount(uint32_t(FFillStyles.size()));
    uint8_t lineBits = GetBitsCount(uint32_t(FLineStyles.size()));
    engine.WriteBits(fillBits, 4);
    engine.WriteBits(lineBits, 4);

    TSWFEndShapeRecord end;
    // An empty record list still gets its end record.
    if (FRecords.empty()) end.WriteToStream(engine);
    for (size_t i = 0; i < FRecords.size(); ++i) {
        TSWFShapeRecord* record = FRecords[i].get();
        if (!record) throw EWriteError("SWF shape has an empty record entry");
        const bool last = i + 1 == FRecords.size();
        // Any record of class TSWFStyleChangeRecord or derived from it takes the shape's settings
        // here; these changes stay on the record after writing.
        auto* change = dynamic_cast<TSWFStyleChangeRecord*>(record);
        if (change) {
            change->SetHasAlpha(FHasAlpha);
            change->SetFillBits(fillBits);
            change->SetLineBits(lineBits);
            if (!change->StateNewStyles()) {
                // Without a fill table there is nothing to select, so the fill flags are dropped
                // rather than written as zero-width fields; the line flag likewise.
                if (fillBits == 0) {
                    change->SetStateFillStyle0(false);
                    change->SetStateFillStyle1(false);
                }
                if (lineBits == 0) change->SetStateLineStyle(false);
            }
        }
        const bool isEnd = record->RecordKind() == rkEndShape;
        // An end record in the middle would stop a reader early, so only a final one is written.
        if (!isEnd || last) record->WriteToStream(engine);
        // Read after the write, which is where the record sets its new widths.
        if (change && change->StateNewStyles()) {
            fillBits = change->FillBits();
            lineBits = change->LineBits();
        }
        // The list did not end with an end record, so one is added.
        if (last && !isEnd) end.WriteToStream(engine);
    }
    // Pads the last record's bits out to a whole byte.
    engine.FlushBits(true);
}

void TSWFDefineShape::ReadBody(TBitsEngine& engine) {
    // The whole body, whose size ReadBodyFromBytes set before calling here, is copied into a
    // second reader bounded to it.
    const std::vector<uint8_t> body = engine.ReadBytes(BodySize());
    TBytesStream stream(body.data(), int64_t(body.size()));
    TBitsEngine bodyEngine(stream, "body of SWF tag " + std::to_string(TagID()));
    bool hasAlpha = FHasAlpha;
    // DefineShape3 reads RGBA colours, DefineShape and DefineShape2 RGB; any other code keeps the
    // current FHasAlpha.
    if (TagID() == tagDefineShape3) hasAlpha = true;
    else if (TagID() == tagDefineShape || TagID() == tagDefineShape2) hasAlpha = false;
    ParseBody(bodyEngine, hasAlpha);
}

// Everything is read into locals first, so a failed read leaves the shape
// as it was.
void TSWFDefineShape::ParseBody(TBitsEngine& engine, bool hasAlpha) {
    // Read outside the try, so the error wrapper below can name the shape; a failure here
    // propagates as it is.
    const uint16_t shapeID = engine.ReadWord();
    TSWFRectRec bounds;
    TSWFFillStyleList fills;
    TSWFLineStyleList lines;
    TSWFShapeRecordList records;
    try {
        bounds = engine.ReadRect();
        fills = ReadFillStyles(engine, hasAlpha);
        lines = ReadLineStyles(engine, hasAlpha);
        const uint8_t widths = engine.ReadByte();
        uint8_t fillBits = widths >> 4;
        uint8_t lineBits = widths & 15;
        // Records until the end record; each takes at least 6 bits, so the
        // body's end bounds the loop.
        for (;;) {
            if (engine.ReadBits(1)) {
                const bool straight = engine.ReadBits(1) != 0;
                // The inverse of the minus 2 on the write side.
                const uint8_t n = uint8_t(engine.ReadBits(4) + 2);
                if (straight) {
                    auto edge = std::make_unique<TSWFStraightEdgeRecord>();
                    if (engine.ReadBits(1)) {  // general line
                        edge->SetDeltaX(engine.ReadSBits(n));
                        edge->SetDeltaY(engine.ReadSBits(n));
                    } else if (engine.ReadBits(1)) {  // vertical
                        edge->SetDeltaY(engine.ReadSBits(n));
                    } else {
                        edge->SetDeltaX(engine.ReadSBits(n));
                    }
                    records.push_back(std::move(edge));
                } else {
                    auto curve = std::make_unique<TSWFCurvedEdgeRecord>();
                    // Control deltas come before anchor deltas, as the writer emits them.
                    curve->SetControlDeltaX(engine.ReadSBits(n));
                    curve->SetControlDeltaY(engine.ReadSBits(n));
                    curve->SetAnchorDeltaX(engine.ReadSBits(n));
                    curve->SetAnchorDeltaY(engine.ReadSBits(n));
                    records.push_back(std::move(curve));
                }
                continue;
            }
            const uint32_t flags = engine.ReadBits(5);
            // Five zero flags after a zero edge bit is the end record; it is kept in the list and
            // stops the loop.
            if (flags == 0) {
                records.push_back(std::make_unique<TSWFEndShapeRecord>());
                break;
            }
            auto change = std::make_unique<TSWFStyleChangeRecord>();
            change->SetHasAlpha(hasAlpha);
            // The widths in force so far are stored on the record so that rewriting it uses the
            // same field sizes.
            change->SetFillBits(fillBits);
            change->SetLineBits(lineBits);
            if (flags & scMoveTo) {
                const uint8_t m = uint8_t(engine.ReadBits(5));
                change->SetDeltaX(engine.ReadSBits(m));
                change->SetDeltaY(engine.ReadSBits(m));
                change->SetStateMoveTo(true);
            }
            // Index fields use the current widths, which the last record with new styles may have
            // changed.
            if (flags & scFillStyle0) change->SetFillStyle0(uint16_t(engine.ReadBits(fillBits)));
            if (flags & scFillStyle1) change->SetFillStyle1(uint16_t(engine.ReadBits(fillBits)));
            if (flags & scLineStyle) change->SetLineStyle(uint16_t(engine.ReadBits(lineBits)));
            if (flags & scNewStyles) {
                // Matches the flush on the write side before the new tables.
                engine.FlushBits(false);
                change->GetNewFillStyles() = ReadFillStyles(engine, hasAlpha);
                change->GetNewLineStyles() = ReadLineStyles(engine, hasAlpha);
                const uint8_t w = engine.ReadByte();
                // These widths apply to every record after this one.
                fillBits = w >> 4;
                lineBits = w & 15;
                change->SetFillBits(fillBits);
                change->SetLineBits(lineBits);
            }
            records.push_back(std::move(change));
        }
        // The rest of the byte after the end record is dropped.
        engine.FlushBits(false);
    } catch (const EReadError& e) {
        // Names the shape; running out of data shows as "Unexpected end of
        // body of SWF tag N".
        throw EReadError("SWF shape " + std::to_string(shapeID) + ": " + e.Message());
    }

    // Reached only when the whole body was read; any failure above leaves the shape unchanged.
    FHasAlpha = hasAlpha;
    FShapeID = shapeID;
    FBounds.SetRec(bounds);
    FFillStyles = std::move(fills);
    FLineStyles = std::move(lines);
    FRecords = std::move(records);
}

}  // namespace qv
