/*
 * Checks the record wrapper classes for rectangles, colours, colour transforms and matrices.
 * Setters must order or flag their values, Assign must copy them, and getters must give the
 * records listed in RecordRows.h. Some of those records are then written through TBitsEngine and
 * compared with the table's bytes.
 */
#include <gtest/gtest.h>

#include "swf/SWFRecords.h"
#include "RecordRows.h"
#include "SWFTestUtil.h"

using namespace qv;
using qv::test::Bytes;
using qv::test::Written;
using namespace qv::test::rows;

TEST(SWFRect, SettersKeepPairsOrdered) {
    TSWFRect r;
    // Rect takes left, top, right, bottom, so left 100 and right 0 come out as XMin 0 and XMax
    // 100.
    r.SetRect(Rect(100, 0, 0, 50));
    EXPECT_EQ(r.XMin(), 0);
    EXPECT_EQ(r.XMax(), 100);
    EXPECT_EQ(r.YMin(), 0);
    EXPECT_EQ(r.YMax(), 50);
    // The record order is XMin, XMax, YMin, YMax, so YMin 40 above YMax -40 is swapped into -40
    // and 40.
    r.SetRec({5, 10, 40, -40});
    EXPECT_EQ(r.GetRec(), (TSWFRectRec{5, 10, -40, 40}));
    EXPECT_EQ(r.GetRect(), Rect(5, -40, 10, 40));
    TSWFRect copy;
    copy.Assign(r);
    EXPECT_EQ(copy.GetRec(), r.GetRec());
    // Corners given in any order give the table's record.
    r.SetRect(Rect(3000, 4000, -100, -200));
    EXPECT_EQ(r.GetRec(), Row(kRectRows, "negative corners, 13-bit fields"));
}

TEST(SWFRGBA, AlphaFlagRules) {
    TSWFRGBA opaque;
    EXPECT_FALSE(opaque.HasAlpha());
    // Without the alpha flag, A reads 255; setting 255 leaves the flag off, and any other value
    // turns it on.
    EXPECT_EQ(opaque.A(), 255);
    opaque.SetAlpha(255);
    EXPECT_FALSE(opaque.HasAlpha());
    opaque.SetAlpha(128);
    EXPECT_TRUE(opaque.HasAlpha());
    EXPECT_EQ(opaque.A(), 128);

    TSWFRGBA withAlpha(true);
    EXPECT_TRUE(withAlpha.HasAlpha());
    // A colour made with alpha starts at A 0, not 255.
    EXPECT_EQ(withAlpha.A(), 0);
    withAlpha.SetRGB(MakeRGB(1, 2, 3));  // resets A, keeps the flag
    EXPECT_EQ(withAlpha.A(), 255);
    EXPECT_TRUE(withAlpha.HasAlpha());
    withAlpha.SetHasAlpha(false);
    EXPECT_EQ(withAlpha.A(), 255);
    EXPECT_FALSE(withAlpha.HasAlpha());

    TSWFRGBA c;
    c.SetRGBA(MakeRGBA(0x11, 0x22, 0x33, 0x40));
    EXPECT_EQ(c.GetRGB(), MakeRGB(0x11, 0x22, 0x33));
    EXPECT_EQ(c.GetRGBA(), MakeRGBA(0x11, 0x22, 0x33, 0x40));
    EXPECT_TRUE(c.HasAlpha());
}

TEST(SWFRGBA, AssignFromEitherKind) {
    TSWFRGB rgb;
    rgb.SetRGB(MakeRGB(9, 8, 7));
    TSWFRGBA target(true);
    target.SetAlpha(3);
    // Assigning a plain RGB into an RGBA target sets A back to 255, dropping the earlier 3.
    target.Assign(rgb);
    EXPECT_EQ(target.GetRGBA(), MakeRGBA(9, 8, 7, 255));

    TSWFRGBA source;
    source.SetRGBA(MakeRGBA(1, 2, 3, 0x40));
    TSWFRGBA plain;
    plain.Assign(source);
    EXPECT_EQ(plain.GetRGBA(), MakeRGBA(1, 2, 3, 0x40));
    EXPECT_TRUE(plain.HasAlpha());

    // An RGB target takes only the colour.
    TSWFRGB rgbTarget;
    rgbTarget.Assign(source);
    EXPECT_EQ(rgbTarget.GetRGB(), MakeRGB(1, 2, 3));
    // Through the base reference the RGBA target still resets its alpha.
    TSWFRGB& asBase = target;
    target.SetAlpha(5);
    // The call through a TSWFRGB reference still reaches the RGBA behaviour, since A returns to
    // 255 from 5.
    asBase.Assign(rgb);
    EXPECT_EQ(target.A(), 255);
}

TEST(SWFColorTransform, SettersSetFlags) {
    TSWFColorTransform t;
    t.SetMultA(128);
    // SetMultA turns on both HasMult and HasAlpha, while the other multipliers stay at 0.
    EXPECT_TRUE(t.HasMult());
    EXPECT_TRUE(t.HasAlpha());
    EXPECT_FALSE(t.HasAdd());
    TSWFColorTransformRec rec;
    t.GetRec(rec);
    EXPECT_EQ(rec.MultR, 0);
    EXPECT_EQ(rec.MultA, 128);
    // CXFORMWITHALPHA with only multipliers.
    EXPECT_EQ(rec, Row(kColorTransformRows, "alpha multiplier alone"));
    EXPECT_EQ(Written([&](TBitsEngine& e) { e.WriteColorTransform(rec); }),
              RowBytes(kColorTransformRows, "alpha multiplier alone"));

    TSWFColorTransform a;
    a.SetAddG(5);
    EXPECT_TRUE(a.HasAdd());
    EXPECT_FALSE(a.HasAlpha());
    // Only the alpha add term turns HasAlpha on; SetAddG alone did not.
    a.SetAddA(-3);
    EXPECT_TRUE(a.HasAlpha());
    a.SetMultB(300);
    EXPECT_TRUE(a.HasMult());
}

TEST(SWFColorTransform, RecordConversion) {
    TSWFColorTransform t;
    t.SetAddR(0x12345);  // only the low 16 bits travel
    TSWFColorTransformRec rec;
    rec.MultR = 77;  // left as it was: no multipliers
    t.GetRec(rec);
    EXPECT_TRUE(rec.HasAdd);
    EXPECT_FALSE(rec.HasMult);
    EXPECT_EQ(rec.AddR, 0x2345);
    EXPECT_EQ(rec.MultR, 77);

    TSWFColorTransformRec in;
    in.HasMult = true;
    in.HasAlpha = true;
    in.MultR = -256;
    in.MultA = 64;
    TSWFColorTransform u;
    u.SetAddB(9);
    u.SetRec(in);
    EXPECT_FALSE(u.HasAdd());  // cleared: the record has no add terms
    EXPECT_TRUE(u.HasMult());
    EXPECT_TRUE(u.HasAlpha());
    EXPECT_EQ(u.MultR(), -256);
    EXPECT_EQ(u.MultA(), 64);
}

TEST(SWFMatrix, SettersAndCopies) {
    TSWFMatrix m;
    EXPECT_EQ(m.GetRec(), Row(kMatrixRows, "identity matrix"));
    EXPECT_EQ(Written([&](TBitsEngine& e) { e.WriteMatrix(m.GetRec()); }), RowBytes(kMatrixRows, "identity matrix"));
    TSWFMatrix one;
    // Scales are 16.16 fixed point: 1.0 becomes 65536, 1.5 becomes 98304 and 0.5 becomes 32768.
    one.SetScale(1.0f, 1.0f);
    EXPECT_EQ(one.GetRec(), Row(kMatrixRows, "scale 1.0 both ways, 18-bit fields"));
    m.SetScale(1.5f, 0.5f);
    EXPECT_TRUE(m.HasScale());
    EXPECT_EQ(m.ScaleX(), 98304);
    EXPECT_EQ(m.ScaleY(), 32768);
    m.SetTranslate(60, 80);
    EXPECT_EQ(m.TranslateX(), 60);
    EXPECT_EQ(m.TranslateY(), 80);

    TSWFMatrix s;
    // Setting one scale turns HasScale on but leaves the other at 0, not 1.0; 2.0 gives 131072.
    s.SetScaleY(2.0f);
    EXPECT_TRUE(s.HasScale());
    EXPECT_EQ(s.ScaleX(), 0);
    EXPECT_EQ(s.ScaleY(), 131072);

    // The fifth argument, 11, is read back as RotateSkew1 and the sixth, -22, as RotateSkew0.
    const TSWFMatrixRec rec = MakeMatrix(false, true, 0, 0, 11, -22, 3, 4);
    TSWFMatrix r;
    r.SetRec(rec);
    EXPECT_EQ(r.RotateSkew1(), 11);
    EXPECT_EQ(r.RotateSkew0(), -22);
    TSWFMatrix copy;
    copy.Assign(r);
    EXPECT_EQ(copy.GetRec(), rec);
}
