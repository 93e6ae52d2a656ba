/*
 * Tests TBitsEngine, the bit-level SWF reader and writer. The tests cover bit packing most
 * significant first, byte-aligned scalar and string writes, and the RECT, MATRIX and CXFORM
 * records, checked against the shared encoded rows and in random round trips. They also check the
 * range limits that raise EWriteError and the bounds checks that raise EReadError naming the
 * engine's unit. The last test covers the SWFTools helpers for bit widths, fixed-point words and
 * colour packing.
 */
#include <gtest/gtest.h>

#include <iterator>
#include <limits>
#include <random>

#include "platform/Exceptions.h"
#include "swf/SWFTools.h"
#include "RecordRows.h"
#include "SWFTestUtil.h"

using namespace qv;
using qv::test::Bytes;
using qv::test::Written;
using namespace qv::test::rows;

TEST(BitsEngine, WriteBitsPacksMostSignificantFirst) {
    // 5 in 3 bits (101) followed by 1 in 1 bit gives 1011, which the flush pads with zeros to
    // 0xB0.
    EXPECT_EQ(Written([](TBitsEngine& e) {
                  e.WriteBits(5, 3);
                  e.WriteBits(1, 1);
                  e.FlushBits(true);
              }),
              Bytes({0xB0}));
    // Only the low `count` bits are taken; 32 bits pass whole.
    EXPECT_EQ(Written([](TBitsEngine& e) { e.WriteBits(0xFFFFFFF0u, 4); e.FlushBits(true); }),
              Bytes({0x00}));
    // A full 32-bit field goes out as four bytes in bit order, most significant first, unlike
    // WriteDWord's little-endian bytes.
    EXPECT_EQ(Written([](TBitsEngine& e) { e.WriteBits(0xDEADBEEFu, 32); }),
              Bytes({0xDE, 0xAD, 0xBE, 0xEF}));
    // 7 pending bits and a 25-bit field end exactly on a byte boundary.
    EXPECT_EQ(Written([](TBitsEngine& e) {
                  e.WriteBits(0x7F, 7);
                  e.WriteBits(0x1FFFFFF, 25);
                  EXPECT_EQ(e.BitCount(), 0);
              }),
              Bytes({0xFF, 0xFF, 0xFF, 0xFF}));
    // -1 in 3 signed bits is 111, giving 0xE0, and a zero-width write adds nothing.
    EXPECT_EQ(Written([](TBitsEngine& e) { e.WriteSBits(-1, 3); e.WriteBits(0, 0); e.FlushBits(true); }),
              Bytes({0xE0}));
}

TEST(BitsEngine, WriteByteStraddlesPendingBits) {
    TMemoryStream s;
    TBitsEngine e(s);
    e.WriteBits(5, 3);   // 101
    e.WriteByte(0xAB);   // 10101011: top five bits join the pending three
    EXPECT_EQ(s.Bytes(), Bytes({0xB5}));  // 101 10101
    EXPECT_EQ(e.BitCount(), 3);
    EXPECT_EQ(e.BitBuffer(), 0x3);  // low three bits 011 wait
    e.FlushBits(true);
    EXPECT_EQ(s.Bytes(), Bytes({0xB5, 0x60}));
}

TEST(BitsEngine, FlushAndAlignedWrites) {
    struct Case {
        const char* name;
        std::function<void(TBitsEngine&)> write;
        Bytes expected;
    };
    // Word and dword writes first pad any pending bits to a byte, so one set bit becomes 0x80 and
    // the bits 01 become 0x40, and then they write little-endian; -2 as a long int is FE FF FF FF.
    // WriteString's flags are terminator, then UTF-8, and with UTF-8 on, the lone byte 0xE9
    // becomes the replacement character EF BF BD.
    const Case cases[] = {
        {"flush without pending bits writes nothing", [](TBitsEngine& e) { e.FlushBits(true); }, {}},
        {"flush without write-out drops the bits",
         [](TBitsEngine& e) { e.WriteBits(3, 2); e.FlushBits(false); e.WriteByte(7); }, {0x07}},
        {"word pads pending bits", [](TBitsEngine& e) { e.WriteBit(true); e.WriteWord(0x1234); },
         {0x80, 0x34, 0x12}},
        {"dword pads pending bits",
         [](TBitsEngine& e) { e.WriteBits(1, 2); e.WriteDWord(0x11223344); },
         {0x40, 0x44, 0x33, 0x22, 0x11}},
        {"long int", [](TBitsEngine& e) { e.WriteLongInt(-2); }, {0xFE, 0xFF, 0xFF, 0xFF}},
        {"rgb", [](TBitsEngine& e) { e.WriteRGB(MakeRGB(1, 2, 3)); }, {1, 2, 3}},
        {"rgba", [](TBitsEngine& e) { e.WriteRGBA(MakeRGBA(1, 2, 3, 4)); }, {1, 2, 3, 4}},
        {"string null-terminated", [](TBitsEngine& e) { e.WriteString("abc", true, false); },
         {'a', 'b', 'c', 0}},
        {"string without terminator", [](TBitsEngine& e) { e.WriteString("ab", false, false); },
         {'a', 'b'}},
        {"empty string", [](TBitsEngine& e) { e.WriteString("", true, false); }, {0}},
        {"string as UTF-8", [](TBitsEngine& e) { e.WriteString("\xC3\xA9", true, true); },
         {0xC3, 0xA9, 0}},
        {"invalid byte as UTF-8", [](TBitsEngine& e) { e.WriteString("\xE9", false, true); },
         {0xEF, 0xBF, 0xBD}},
    };
    for (const Case& c : cases) EXPECT_EQ(Written(c.write), c.expected) << c.name;
}

namespace {

// Writes each row's value and reads each row's bytes; the read takes every
// byte.
template <class T, class Write, class Read>
void CheckRows(const TRecordRow<T>* rows, size_t count, Write write, Read read) {
    for (size_t i = 0; i < count; ++i) {
        const TRecordRow<T>& row = rows[i];
        SCOPED_TRACE(row.Name);
        EXPECT_EQ(Written([&](TBitsEngine& e) { write(e, row.Value); }), row.Encoded);
        TBytesStream in(row.Encoded.data(), int64_t(row.Encoded.size()));
        TBitsEngine e(in);
        // read also receives the row's value so that ReadColorTransform can take HasAlpha from it;
        // Remaining 0 then shows the read used exactly the encoded bytes.
        EXPECT_EQ(read(e, row.Value), row.Value);
        EXPECT_EQ(e.Remaining(), 0);
    }
}

}  // namespace

TEST(BitsEngine, RectRowsWrittenAndRead) {
    CheckRows(
        kRectRows, std::size(kRectRows), [](TBitsEngine& e, const TSWFRectRec& v) { e.WriteRect(v); },
        [](TBitsEngine& e, const TSWFRectRec&) { return e.ReadRect(); });
}

TEST(BitsEngine, MatrixRowsWrittenAndRead) {
    CheckRows(
        kMatrixRows, std::size(kMatrixRows), [](TBitsEngine& e, const TSWFMatrixRec& v) { e.WriteMatrix(v); },
        [](TBitsEngine& e, const TSWFMatrixRec&) { return e.ReadMatrix(); });
}

TEST(BitsEngine, ColorTransformRowsWrittenAndRead) {
    CheckRows(
        kColorTransformRows, std::size(kColorTransformRows),
        [](TBitsEngine& e, const TSWFColorTransformRec& v) { e.WriteColorTransform(v); },
        [](TBitsEngine& e, const TSWFColorTransformRec& v) { return e.ReadColorTransform(v.HasAlpha); });
}

// What the writer leaves out or puts in order, which no read gives back.
TEST(BitsEngine, WriterNormalisesRecords) {
    // WriteTRect puts the corners in order without scaling: x 8000 and 0 become 0..8000, and y
    // 6000 and 0 become 0..6000. The widest value, 8000, needs 13 bits plus a sign, which gives
    // the row's 14-bit fields.
    EXPECT_EQ(Written([](TBitsEngine& e) { e.WriteTRect(Rect(8000, 6000, 0, 0)); }),
              RowBytes(kRectRows, "400x300 stage, 14-bit fields"));
    TSWFColorTransformRec mult256;
    mult256.HasMult = true;
    mult256.MultR = mult256.MultG = mult256.MultB = 256;
    mult256.MultA = 16000;  // ignored without alpha
    EXPECT_EQ(Written([&](TBitsEngine& e) { e.WriteColorTransform(mult256); }),
              RowBytes(kColorTransformRows, "multipliers 256 take 10-bit fields"));
    TSWFMatrixRec unused = MakeMatrix(false, false, 5, 6, 7, 8, 60, 80);  // scale and rotate not flagged
    EXPECT_EQ(Written([&](TBitsEngine& e) { e.WriteMatrix(unused); }), RowBytes(kMatrixRows, "translate only"));
}

// The five width bits 00010 and four 2-bit fields of 11 make 13 bits, which pad to 00010111
// 11111000, that is 0x17 0xF8.
TEST(BitsEngine, NegativeValuesTakeOneSignBitMore) {
    // -1 takes 2 bits: width 00010, then 11 11 11 11.
    EXPECT_EQ(Written([](TBitsEngine& e) { e.WriteRect({-1, -1, -1, -1}); }),
              Bytes({0x17, 0xF8}));
}

TEST(BitsEngine, ValuesTooWideForTheWidthFieldRaise) {
    // A RECT's 5-bit width field allows at most 31 bits. 2^30 - 1 needs 30 magnitude bits plus a
    // sign and fits, while 2^30 needs 32 and raises, and so does INT32_MIN.
    const int32_t big = 1 << 30;
    const int32_t ok = big - 1;
    EXPECT_NO_THROW(Written([&](TBitsEngine& e) { e.WriteRect({-ok, ok, 0, 0}); }));
    EXPECT_THROW(Written([&](TBitsEngine& e) { e.WriteRect({0, big, 0, 0}); }), EWriteError);
    EXPECT_THROW(Written([&](TBitsEngine& e) { e.WriteRect({std::numeric_limits<int32_t>::min(), 0, 0, 0}); }),
                 EWriteError);
    // The same limit holds for each part of a matrix: scale, rotate-skew and translate.
    EXPECT_THROW(Written([&](TBitsEngine& e) { e.WriteMatrix(MakeMatrix(true, false, big, 0, 0, 0, 0, 0)); }),
                 EWriteError);
    EXPECT_THROW(Written([&](TBitsEngine& e) { e.WriteMatrix(MakeMatrix(false, true, 0, 0, 0, -big, 0, 0)); }),
                 EWriteError);
    EXPECT_THROW(Written([&](TBitsEngine& e) { e.WriteMatrix(MakeMatrix(false, false, 0, 0, 0, 0, 0, big)); }),
                 EWriteError);

    TSWFColorTransformRec c;
    c.HasAdd = true;
    // CXFORM widths sit in a 4-bit field and so reach at most 15 bits; 16383 takes 14 bits plus a
    // sign.
    c.AddR = 16383;
    EXPECT_NO_THROW(Written([&](TBitsEngine& e) { e.WriteColorTransform(c); }));
    // Widths count the magnitude plus a sign bit, so -16384, which two's complement alone would
    // fit in 15 bits, needs 16 and raises; the message names CXFORM.
    c.AddG = -16384;
    try {
        Written([&](TBitsEngine& e) { e.WriteColorTransform(c); });
        FAIL() << "expected EWriteError";
    } catch (const EWriteError& err) {
        EXPECT_NE(err.Message().find("CXFORM"), std::string::npos) << err.Message();
    }
    // Without alpha the alpha term is not written and not checked.
    TSWFColorTransformRec m;
    m.HasMult = true;
    m.MultA = 32767;
    EXPECT_NO_THROW(Written([&](TBitsEngine& e) { e.WriteColorTransform(m); }));
    m.HasAlpha = true;
    EXPECT_THROW(Written([&](TBitsEngine& e) { e.WriteColorTransform(m); }), EWriteError);
    EXPECT_THROW(Written([](TBitsEngine& e) { e.WriteBits(0, 33); }), EWriteError);
}

TEST(BitsEngine, ReadBitsAndScalars) {
    const Bytes data = {0xF0, 0xB5, 0x34, 0x12, 0x44, 0x33, 0x22, 0x11, 0x0A};
    TBytesStream s(data.data(), int64_t(data.size()));
    TBitsEngine e(s);
    EXPECT_EQ(e.ReadSBits(4), -1);      // 1111
    EXPECT_EQ(e.ReadBits(4), 0u);       // 0000
    EXPECT_EQ(e.ReadBits(3), 5u);       // 101
    EXPECT_EQ(e.ReadSBits(5), 0x15 - 32);  // 10101
    EXPECT_EQ(e.ReadBits(0), 0u);
    // After 16 bits the reader sits on a byte boundary, so the word reads the bytes 34 12 as
    // little-endian.
    EXPECT_EQ(e.ReadWord(), 0x1234);
    EXPECT_EQ(e.ReadDWord(), 0x11223344u);
    EXPECT_EQ(e.ReadBits(8), 0x0Au);
    EXPECT_EQ(e.Remaining(), 0);
}

TEST(BitsEngine, ReadStrings) {
    const Bytes data = {'a', 'b', 0, 'c', 'd', 'h', 'i', 0, 0xF0, 0x9F, 0x98, 0x80};
    TBytesStream s(data.data(), int64_t(data.size()));
    TBitsEngine e(s);
    // The fixed read consumes all 5 bytes but ends the text at the NUL, so "cd" is skipped;
    // ReadString then consumes through its terminator, which leaves 4 bytes.
    EXPECT_EQ(e.ReadFixedString(5), "ab");
    EXPECT_EQ(e.ReadString(), "hi");
    // ClampToRemaining limits a count to 0..Remaining, so 10 becomes 4 and -3 becomes 0.
    EXPECT_EQ(e.ClampToRemaining(10), 4);
    EXPECT_EQ(e.ClampToRemaining(-3), 0);
    EXPECT_EQ(e.ClampToRemaining(2), 2);
    EXPECT_EQ(e.ReadRGBA(), MakeRGBA(0xF0, 0x9F, 0x98, 0x80));
    EXPECT_EQ(e.ClampToRemaining(1), 0);
}

TEST(BitsEngine, ReadingPastTheEndRaises) {
    struct Case {
        const char* name;
        Bytes data;
        std::function<void(TBitsEngine&)> read;
    };
    // Each read needs more than its data holds. 0x70 0x00 gives a rect width of 14 bits, which is
    // 61 bits in all against 16. 0x80 is a matrix with the scale flag set, a 0-bit scale width and
    // no rotation, so the translate width's 5 bits fall past the byte. 0x69 is a colour transform
    // with 10-bit multipliers, against a single byte.
    const Case cases[] = {
        {"byte of empty data", {}, [](TBitsEngine& e) { e.ReadByte(); }},
        {"word of one byte", {1}, [](TBitsEngine& e) { e.ReadWord(); }},
        {"dword of three bytes", {1, 2, 3}, [](TBitsEngine& e) { e.ReadDWord(); }},
        {"bits beyond the last byte", {0xFF}, [](TBitsEngine& e) { e.ReadBits(9); }},
        {"rect cut short", {0x70, 0x00}, [](TBitsEngine& e) { e.ReadRect(); }},
        {"matrix cut short", {0x80}, [](TBitsEngine& e) { e.ReadMatrix(); }},
        {"colour transform cut short", {0x69}, [](TBitsEngine& e) { e.ReadColorTransform(false); }},
        {"rgb of two bytes", {1, 2}, [](TBitsEngine& e) { e.ReadRGB(); }},
        {"rgba of three bytes", {1, 2, 3}, [](TBitsEngine& e) { e.ReadRGBA(); }},
        {"string without terminator", {'a', 'b'}, [](TBitsEngine& e) { e.ReadString(); }},
        {"fixed string longer than data", {'a'}, [](TBitsEngine& e) { e.ReadFixedString(2); }},
        {"bytes beyond the end", {1, 2}, [](TBitsEngine& e) { e.ReadBytes(3); }},
    };
    for (const Case& c : cases) {
        TBytesStream s(c.data.data(), int64_t(c.data.size()));
        TBitsEngine e(s, "test unit");
        try {
            c.read(e);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const EReadError& err) {
            // The message is built from the unit name given to the engine's constructor.
            EXPECT_EQ(err.Message(), "Unexpected end of test unit") << c.name;
        }
    }
}

namespace {

// Surrounds the record with marker bytes. The leading 0xA5 puts the record after other data, and
// because WriteByte does not pad pending bits, reading 0x5A back correctly shows that the record
// writer padded to a byte itself.
template <class Rec, class WriteFn, class ReadFn>
Rec RoundTrip(const Rec& rec, WriteFn write, ReadFn read) {
    TMemoryStream s;
    {
        TBitsEngine w(s);
        w.WriteByte(0xA5);  // records start on a byte boundary after other data
        write(w, rec);
        w.WriteByte(0x5A);
    }
    s.SetPosition(0);
    TBitsEngine r(s);
    EXPECT_EQ(r.ReadByte(), 0xA5);
    Rec back = read(r);
    EXPECT_EQ(r.ReadByte(), 0x5A);  // the record was padded to a byte
    EXPECT_EQ(r.Remaining(), 0);
    return back;
}

}  // namespace

TEST(BitsEngine, RecordsRoundTrip) {
    std::mt19937 rng(20240611);
    const int32_t edge[] = {0, 1, -1, 2, -2, 255, -256, 8000, (1 << 30) - 1, -((1 << 30) - 1)};
    const int16_t edge16[] = {0, 1, -1, 255, 256, -256, 16383, -16383};
    // Every third value comes from the edge list. The rest take a random magnitude below 2^bits,
    // with bits 0..30, and a random sign, so all stay within the RECT's 31-bit limit.
    auto pick32 = [&](int i) {
        if (i % 3 == 0) return edge[rng() % std::size(edge)];
        const int bits = int(rng() % 31);
        return int32_t(int64_t(rng() % (uint32_t(1) << bits)) * ((rng() & 1) ? 1 : -1));
    };
    auto pick16 = [&](int i) {
        if (i % 3 == 0) return edge16[rng() % std::size(edge16)];
        // rng() % 32767 gives 0..32766, so the values span -16383..16383, inside CXFORM's 15-bit
        // limit.
        return int16_t(int32_t(rng() % 32767) - 16383);
    };
    for (int i = 0; i < 400; ++i) {
        TSWFRectRec rect{pick32(i), pick32(i), pick32(i), pick32(i)};
        EXPECT_EQ(RoundTrip(rect, [](TBitsEngine& e, const TSWFRectRec& r) { e.WriteRect(r); },
                            [](TBitsEngine& e) { return e.ReadRect(); }),
                  rect);

        TSWFMatrixRec m = MakeMatrix(rng() & 1, rng() & 1, pick32(i), pick32(i), pick32(i),
                                     pick32(i), pick32(i), pick32(i));
        // Scale and rotate values without their flag are not written, so they read back as 0.
        TSWFMatrixRec expected = m;
        if (!m.HasScale) expected.ScaleX = expected.ScaleY = 0;
        if (!m.HasRotate) expected.RotateSkew0 = expected.RotateSkew1 = 0;
        EXPECT_EQ(RoundTrip(m, [](TBitsEngine& e, const TSWFMatrixRec& r) { e.WriteMatrix(r); },
                            [](TBitsEngine& e) { return e.ReadMatrix(); }),
                  expected);

        TSWFColorTransformRec c;
        c.HasAdd = rng() & 1;
        c.HasMult = rng() & 1;
        c.HasAlpha = rng() & 1;
        c.AddR = pick16(i); c.AddG = pick16(i); c.AddB = pick16(i); c.AddA = pick16(i);
        c.MultR = pick16(i); c.MultG = pick16(i); c.MultB = pick16(i); c.MultA = pick16(i);
        TSWFColorTransformRec ce = c;
        if (!c.HasAdd) ce.AddR = ce.AddG = ce.AddB = ce.AddA = 0;
        if (!c.HasMult) ce.MultR = ce.MultG = ce.MultB = ce.MultA = 0;
        // Alpha terms are written only when HasAlpha is set, and the reader gets the same flag.
        if (!c.HasAlpha) ce.AddA = ce.MultA = 0;
        const bool alpha = c.HasAlpha;
        EXPECT_EQ(RoundTrip(c, [](TBitsEngine& e, const TSWFColorTransformRec& r) { e.WriteColorTransform(r); },
                            [alpha](TBitsEngine& e) { return e.ReadColorTransform(alpha); }),
                  ce);
    }
}

TEST(SWFTools, PureFunctions) {
    struct BitsCase { uint32_t value; uint8_t expected; };
    // GetBitsCount gives the position of the highest set bit, so 255 takes 8, 256 takes 9 and 8000
    // takes 13.
    const BitsCase bitCases[] = {{0, 0}, {1, 1}, {2, 2}, {255, 8}, {256, 9}, {8000, 13},
                                 {0x7FFFFFFF, 31}, {0x80000000u, 0}, {0xFFFFFFFFu, 0}};
    for (const auto& c : bitCases) EXPECT_EQ(GetBitsCount(c.value), c.expected) << c.value;

    struct SignedCase { int32_t value; uint8_t expected; };
    // The signed count adds a sign bit to the magnitude's bits: 3 gives 2 + 1 and -4 gives 3 + 1,
    // where two's complement alone would need 3.
    const SignedCase signedCases[] = {{0, 0}, {1, 2}, {-1, 2}, {-4, 4}, {3, 3}, {8000, 14}, {-8000, 14}};
    for (const auto& c : signedCases) EXPECT_EQ(GetSignedBitsCount(c.value, 1), c.expected) << c.value;

    EXPECT_EQ(MaxAbs2(-7, 5), 7u);
    EXPECT_EQ(MaxAbs4(1, -2, 3, -4), 4u);
    EXPECT_EQ(MaxAbs2(std::numeric_limits<int32_t>::min(), 0), 0x80000000u);

    // Bits are numbered from 1, so bit 1 is 0x1 and bit 16 is 0x8000.
    EXPECT_TRUE(IsBitSet(1, 1));
    EXPECT_FALSE(IsBitSet(2, 1));
    EXPECT_TRUE(IsBitSet(0x8000, 16));
    EXPECT_FALSE(IsBitSet(0x10000, 17));

    struct FixedCase { float value; uint16_t word; };
    // SingleToWord makes 8.8 fixed point and rounds to the nearest value: 12.5 is 12 * 256 + 128 =
    // 0x0C80, and 12.999 * 256 = 3327.7 rounds to 0x0D00.
    const FixedCase words[] = {{12.5f, 0x0C80}, {12.0f, 0x0C00}, {0.0f, 0}, {1.0f / 256, 1},
                               {12.999f, 0x0D00}, {255.0f, 0xFF00}};
    for (const auto& c : words) EXPECT_EQ(SingleToWord(c.value), c.word) << c.value;
    EXPECT_EQ(WordToSingle(0x0C80), 12.5f);
    // SingleToFixed makes 16.16 fixed point: 1.5 * 65536 = 98304, and an out-of-range 1e10
    // saturates at INT32_MAX.
    EXPECT_EQ(SingleToFixed(1.5f), 98304);
    EXPECT_EQ(SingleToFixed(-0.5f), -32768);
    EXPECT_EQ(SingleToFixed(1e10f), std::numeric_limits<int32_t>::max());

    // Red sits in the low byte, both in a colour value and in MakeRGBA's packing.
    EXPECT_EQ(ColorToRGB(0x00332211), MakeRGB(0x11, 0x22, 0x33));
    EXPECT_EQ(MakeRGBA(1, 2, 3, 4), 0x04030201u);
    // NormalizeRect orders the corner values per axis, so x 10 and 0 become 0..10 and y 20 and 5
    // become 5..20; with true it also multiplies them by 20.
    EXPECT_EQ(NormalizeRect(Rect(10, 20, 0, 5), true), (TSWFRectRec{0, 200, 100, 400}));
    EXPECT_EQ(NormalizeRect(Rect(10, 20, 0, 5), false), (TSWFRectRec{0, 10, 5, 20}));
    const TSWFMatrixRec m = MakeMatrix(true, false, 1, 2, 3, 4, 5, 6);
    // MakeMatrix's third and fourth values land in RotateSkew1 and RotateSkew0, in that order.
    EXPECT_EQ(m.RotateSkew1, 3);
    EXPECT_EQ(m.RotateSkew0, 4);
}
