// Value records carried by tags: rectangle, colours, colour transform and
// matrix. Their setters keep the presence flags right, so a tag writes an
// optional part exactly when a value was given for it. The bit-level
// encoding is TBitsEngine's; these classes convert to and from the plain
// records it takes.
#pragma once

#include <cstdint>

#include "platform/Types.h"
#include "swf/SWFTools.h"

namespace qv {

// A rectangle in twips; every setter keeps XMax >= XMin and YMax >= YMin.
class TSWFRect {
public:
    int32_t XMax() const { return FXMax; }
    int32_t XMin() const { return FXMin; }
    int32_t YMax() const { return FYMax; }
    int32_t YMin() const { return FYMin; }

    // Left, Top, Right, Bottom as XMin, YMin, XMax, YMax, then ordered.
    void SetRect(const TRect& r);
    void SetRec(const TSWFRectRec& value);
    TRect GetRect() const;
    TSWFRectRec GetRec() const;
    void Assign(const TSWFRect& source) { SetRec(source.GetRec()); }

private:
    // Bit 1 orders the x pair, bit 2 the y pair.
    void Order(uint8_t mask);

    int32_t FXMax = 0;
    int32_t FXMin = 0;
    int32_t FYMax = 0;
    int32_t FYMin = 0;
};

// An opaque colour.
class TSWFRGB {
public:
    virtual ~TSWFRGB() = default;

    uint8_t B() const { return FB; }
    uint8_t G() const { return FG; }
    uint8_t R() const { return FR; }

    virtual void SetRGB(const TSWFRGBRec& value);
    // SetRGB(source.GetRGB()) through the virtual slot, so an RGBA target
    // also resets its alpha.
    virtual void Assign(const TSWFRGB& source);
    TSWFRGBRec GetRGB() const { return MakeRGB(FR, FG, FB); }

private:
    uint8_t FB = 0;
    uint8_t FG = 0;
    uint8_t FR = 0;
};

// A colour with optional alpha. Created without alpha it starts with A 255;
// created with alpha it starts with A 0 until a colour is set.
class TSWFRGBA : public TSWFRGB {
public:
    explicit TSWFRGBA(bool hasAlpha = false) { SetHasAlpha(hasAlpha); }

    uint8_t A() const { return FA; }
    bool HasAlpha() const { return FHasAlpha; }

    // Sets R, G, B and resets A to 255 (HasAlpha is left as it is).
    void SetRGB(const TSWFRGBRec& value) override;
    // From an RGBA source: colour, alpha and (for alpha below 255) HasAlpha;
    // from an RGB source: as SetRGB.
    void Assign(const TSWFRGB& source) override;
    // A value other than 255 sets HasAlpha; nothing here clears it.
    void SetAlpha(uint8_t value);
    // Clearing HasAlpha makes the colour opaque (A 255).
    void SetHasAlpha(bool value);
    void SetRGBA(TSWFRGBAValue value);
    TSWFRGBAValue GetRGBA() const { return MakeRGBA(R(), G(), B(), FA); }

private:
    uint8_t FA = 0;
    bool FHasAlpha = false;
};

// A colour transform; terms are kept 32-bit and written as their low 16
// bits. Multipliers are 8.8 fixed point (256 = 1.0).
class TSWFColorTransform {
public:
    int32_t AddA() const { return FAddA; }
    int32_t AddB() const { return FAddB; }
    int32_t AddG() const { return FAddG; }
    int32_t AddR() const { return FAddR; }
    bool HasAdd() const { return FHasAdd; }
    bool HasAlpha() const { return FHasAlpha; }
    bool HasMult() const { return FHasMult; }
    int32_t MultA() const { return FMultA; }
    int32_t MultB() const { return FMultB; }
    int32_t MultG() const { return FMultG; }
    int32_t MultR() const { return FMultR; }

    // Each stores its term and sets HasAdd / HasMult; the alpha terms also
    // set HasAlpha. No setter clears a flag.
    void SetAddR(int32_t value);
    void SetAddG(int32_t value);
    void SetAddB(int32_t value);
    void SetAddA(int32_t value);
    void SetMultR(int32_t value);
    void SetMultG(int32_t value);
    void SetMultB(int32_t value);
    void SetMultA(int32_t value);
    // Chooses CXFORMWITHALPHA (true) or CXFORM (false) for the owner.
    void SetHasAlpha(bool value) { FHasAlpha = value; }

    // Fills in the record; the add (multiply) fields are left as they were
    // when HasAdd (HasMult) is clear.
    void GetRec(TSWFColorTransformRec& rec) const;
    void SetRec(const TSWFColorTransformRec& rec);

private:
    int32_t FAddA = 0;
    int32_t FAddB = 0;
    int32_t FAddG = 0;
    int32_t FAddR = 0;
    bool FHasAdd = false;
    bool FHasAlpha = false;
    bool FHasMult = false;
    int32_t FMultA = 0;
    int32_t FMultB = 0;
    int32_t FMultG = 0;
    int32_t FMultR = 0;
};

// A transformation matrix. Fresh, it writes as no scale, no rotate and a
// translation of (0, 0): the identity.
class TSWFMatrix {
public:
    bool HasScale() const { return FHasScale; }
    bool HasRotate() const { return FHasRotate; }
    int32_t ScaleX() const { return FScaleX; }
    int32_t ScaleY() const { return FScaleY; }
    int32_t RotateSkew1() const { return FRotateSkew1; }
    int32_t RotateSkew0() const { return FRotateSkew0; }
    int32_t TranslateX() const { return FTranslateX; }
    int32_t TranslateY() const { return FTranslateY; }

    // Scale factors as 16.16 fixed point; each sets HasScale.
    void SetScale(float x, float y);
    void SetScaleX(float x);
    void SetScaleY(float y);
    // Twips; the translation is always written, so no flag.
    void SetTranslate(int32_t x, int32_t y);

    TSWFMatrixRec GetRec() const;
    void SetRec(const TSWFMatrixRec& rec);
    void Assign(const TSWFMatrix& source) { SetRec(source.GetRec()); }

private:
    bool FHasScale = false;
    bool FHasRotate = false;
    int32_t FScaleX = 0;
    int32_t FScaleY = 0;
    int32_t FRotateSkew1 = 0;
    int32_t FRotateSkew0 = 0;
    int32_t FTranslateX = 0;
    int32_t FTranslateY = 0;
};

}  // namespace qv
