/*
 * Carries the logic of the value records' setters and converters. The rectangle reorders its
 * corners after every set; the colours track whether alpha is present, with an opaque alpha of 255
 * as the default; the colour transform raises its add, multiply and alpha flags as terms are set;
 * the matrix raises its scale flag. GetRec and SetRec convert to and from the plain records that
 * TBitsEngine reads and writes, and the Assign methods go through them.
 */
#include "swf/SWFRecords.h"

#include <utility>

namespace qv {

// --- TSWFRect --------------------------------------------------------------

void TSWFRect::Order(uint8_t mask) {
    // Bit 1 orders the x pair, bit 2 the y pair; e.g. XMin 100 and XMax 20 become XMin 20 and XMax
    // 100.
    if ((mask & 1) && FXMin > FXMax) std::swap(FXMin, FXMax);
    if ((mask & 2) && FYMin > FYMax) std::swap(FYMin, FYMax);
}

void TSWFRect::SetRect(const TRect& r) {
    FXMin = r.Left;
    FYMin = r.Top;
    FXMax = r.Right;
    FYMax = r.Bottom;
    // Mask 3 orders both pairs, so a rectangle given upside down still has YMin <= YMax.
    Order(3);
}

void TSWFRect::SetRec(const TSWFRectRec& value) {
    FXMin = value.XMin;
    FXMax = value.XMax;
    FYMin = value.YMin;
    FYMax = value.YMax;
    Order(3);
}

TRect TSWFRect::GetRect() const { return Rect(FXMin, FYMin, FXMax, FYMax); }

// Aggregate order XMin, XMax, YMin, YMax, matching the fields of TSWFRectRec as SetRec reads them.
TSWFRectRec TSWFRect::GetRec() const { return TSWFRectRec{FXMin, FXMax, FYMin, FYMax}; }

// --- TSWFRGB / TSWFRGBA ----------------------------------------------------

void TSWFRGB::SetRGB(const TSWFRGBRec& value) {
    FR = value.R;
    FG = value.G;
    FB = value.B;
}

// Goes through the virtual SetRGB, so a TSWFRGBA target also gets A reset to 255.
void TSWFRGB::Assign(const TSWFRGB& source) { SetRGB(source.GetRGB()); }

void TSWFRGBA::SetRGB(const TSWFRGBRec& value) {
    TSWFRGB::SetRGB(value);
    // SetAlpha(255) leaves HasAlpha as it was, so an RGBA colour given only RGB becomes opaque but
    // keeps its format.
    SetAlpha(255);
}

void TSWFRGBA::Assign(const TSWFRGB& source) {
    // Only an RGBA source carries alpha; a plain RGB source goes through SetRGB and makes the
    // target opaque.
    if (const auto* rgba = dynamic_cast<const TSWFRGBA*>(&source)) SetRGBA(rgba->GetRGBA());
    else SetRGB(source.GetRGB());
}

void TSWFRGBA::SetAlpha(uint8_t value) {
    FA = value;
    // HasAlpha is raised by any translucent value and never lowered here: SetAlpha(128) then
    // SetAlpha(255) leaves HasAlpha set.
    if (value != 255) FHasAlpha = true;
}

void TSWFRGBA::SetHasAlpha(bool value) {
    FHasAlpha = value;
    // Dropping alpha forces A to 255 so the colour reads as opaque.
    if (!value) FA = 255;
}

void TSWFRGBA::SetRGBA(TSWFRGBAValue value) {
    // Red in the lowest byte, then green, blue and alpha in the top byte; e.g. 0x80FF0000 gives R
    // 0, G 0, B 255 and A 128, which also sets HasAlpha.
    TSWFRGB::SetRGB(MakeRGB(uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16)));
    SetAlpha(uint8_t(value >> 24));
}

// --- TSWFColorTransform ----------------------------------------------------

void TSWFColorTransform::SetAddR(int32_t value) { FAddR = value; FHasAdd = true; }
void TSWFColorTransform::SetAddG(int32_t value) { FAddG = value; FHasAdd = true; }
void TSWFColorTransform::SetAddB(int32_t value) { FAddB = value; FHasAdd = true; }
void TSWFColorTransform::SetAddA(int32_t value) {
    FAddA = value;
    FHasAdd = true;
    // Writing an alpha term forces the CXFORMWITHALPHA form.
    FHasAlpha = true;
}
void TSWFColorTransform::SetMultR(int32_t value) { FMultR = value; FHasMult = true; }
void TSWFColorTransform::SetMultG(int32_t value) { FMultG = value; FHasMult = true; }
void TSWFColorTransform::SetMultB(int32_t value) { FMultB = value; FHasMult = true; }
void TSWFColorTransform::SetMultA(int32_t value) {
    FMultA = value;
    FHasMult = true;
    // As with SetAddA, an alpha multiplier forces the alpha form.
    FHasAlpha = true;
}

void TSWFColorTransform::GetRec(TSWFColorTransformRec& rec) const {
    // Keeps the low 16 bits as a signed value: 70000 (0x11170) becomes 4464 (0x1170), and 65535
    // becomes -1.
    auto low16 = [](int32_t v) { return int16_t(uint16_t(uint32_t(v) & 0xFFFF)); };
    rec.HasAlpha = FHasAlpha;
    rec.HasAdd = FHasAdd;
    if (FHasAdd) {
        rec.AddR = low16(FAddR);
        rec.AddG = low16(FAddG);
        rec.AddB = low16(FAddB);
        // The alpha terms are filled only when the transform has alpha; otherwise rec.AddA and
        // rec.MultA keep what they held.
        if (FHasAlpha) rec.AddA = low16(FAddA);
    }
    rec.HasMult = FHasMult;
    if (FHasMult) {
        rec.MultR = low16(FMultR);
        rec.MultG = low16(FMultG);
        rec.MultB = low16(FMultB);
        if (FHasAlpha) rec.MultA = low16(FMultA);
    }
}

void TSWFColorTransform::SetRec(const TSWFColorTransformRec& rec) {
    // Set from the record first; the alpha setters below only set it again when the record has
    // alpha, so the result matches rec.HasAlpha.
    FHasAlpha = rec.HasAlpha;
    if (rec.HasAdd) {
        SetAddR(rec.AddR);
        SetAddG(rec.AddG);
        SetAddB(rec.AddB);
        if (rec.HasAlpha) SetAddA(rec.AddA);
    } else {
        // Clearing the flag leaves the old add terms in place; they are simply not written.
        FHasAdd = false;
    }
    if (rec.HasMult) {
        SetMultR(rec.MultR);
        SetMultG(rec.MultG);
        SetMultB(rec.MultB);
        if (rec.HasAlpha) SetMultA(rec.MultA);
    } else {
        FHasMult = false;
    }
}

// --- TSWFMatrix ------------------------------------------------------------

void TSWFMatrix::SetScale(float x, float y) {
    FScaleX = SingleToFixed(x);
    FScaleY = SingleToFixed(y);
    // Setting either scale always sets HasScale; nothing here clears it.
    FHasScale = true;
}

void TSWFMatrix::SetScaleX(float x) {
    FScaleX = SingleToFixed(x);
    FHasScale = true;
}

void TSWFMatrix::SetScaleY(float y) {
    FScaleY = SingleToFixed(y);
    FHasScale = true;
}

void TSWFMatrix::SetTranslate(int32_t x, int32_t y) {
    FTranslateX = x;
    // Translation has no presence flag, since the matrix always carries it.
    FTranslateY = y;
}

TSWFMatrixRec TSWFMatrix::GetRec() const {
    return MakeMatrix(FHasScale, FHasRotate, FScaleX, FScaleY, FRotateSkew1, FRotateSkew0,
                      FTranslateX, FTranslateY);
}

void TSWFMatrix::SetRec(const TSWFMatrixRec& rec) {
    // Every field, flags included, is copied, so Assign reproduces the source exactly.
    FHasScale = rec.HasScale;
    FHasRotate = rec.HasRotate;
    FScaleX = rec.ScaleX;
    FScaleY = rec.ScaleY;
    FRotateSkew1 = rec.RotateSkew1;
    FRotateSkew0 = rec.RotateSkew0;
    FTranslateX = rec.TranslateX;
    FTranslateY = rec.TranslateY;
}

}  // namespace qv
