/*
 * Tests the SWF bitmap tags, from DefineBits through JPEG2, JPEG3, Lossless and Lossless2, in
 * three ways: by the exact bytes they write, by reading those bytes into a fresh tag and writing
 * again, and by copying with Assign. Further tests cover borrowed and owned data blocks, and write
 * events that stand in for the data blocks. They also cover lenient reading of odd JPEG bodies and
 * the EReadError raised for cut or malformed bodies. The shared Cases table feeds both the byte
 * test and the round-trip test.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/Exceptions.h"
#include "swf/SWFBitmaps.h"
#include "SWFTestUtil.h"

using namespace qv;
using qv::test::Bytes;
using qv::test::ExpectRaises;
using qv::test::ReadTag;
using qv::test::TagBytes;
using qv::test::ExpectTagBytes;
using qv::test::ExpectTagRoundTrips;
using qv::test::TTagCase;

namespace {

// An event that writes the given bytes through the engine.
TSWFDataWriteEvent Writes(Bytes bytes) {
    // The lambda captures the bytes by value, so the event stays usable after this call returns;
    // it writes straight to the engine's stream.
    return [bytes](TSWFObject&, TBitsEngine& e) {
        e.Stream().WriteBuffer(bytes.data(), int64_t(bytes.size()));
    };
}

const Bytes kImage = {0xAA, 0xBB, 0xCC};
const Bytes kAlpha = {0x78, 0x9C, 0x11, 0x22};

std::unique_ptr<TSWFDefineBits> DefineBits(uint16_t id, const Bytes& data) {
    auto t = std::make_unique<TSWFDefineBits>();
    t->SetCharacterID(id);
    t->SetData(data);
    return t;
}

std::unique_ptr<TSWFDefineBitsJPEG2> JPEG2(uint16_t id, const Bytes& data) {
    auto t = std::make_unique<TSWFDefineBitsJPEG2>();
    t->SetCharacterID(id);
    t->SetData(data);
    return t;
}

std::unique_ptr<TSWFDefineBitsJPEG3> JPEG3(uint16_t id, const Bytes& data, const Bytes& alpha) {
    auto t = std::make_unique<TSWFDefineBitsJPEG3>();
    t->SetCharacterID(id);
    t->SetData(data);
    t->SetAlphaData(alpha);
    return t;
}

// Sets the colour-table size even for format 5; the byte rows show that it is written only for
// format 3.
template <class T>
std::unique_ptr<T> Lossless(uint16_t id, uint8_t format, uint16_t w, uint16_t h, uint8_t table,
                            const Bytes& payload) {
    auto t = std::make_unique<T>();
    t->SetCharacterID(id);
    t->SetBitmapFormat(format);
    t->SetWidth(w);
    t->SetHeight(h);
    t->SetColorTableSize(table);
    t->SetData(payload);
    return t;
}

// Each row opens with the short tag header, a little-endian word of code times 64 plus body
// length. For example, 0x86 0x01 is 0x0186, which is code 6 with a 6-byte body: two ID bytes and
// the bare FF D8 FF D9. Likewise 0xD1 0x08 is code 35 with 17 bytes: ID 2, offset 4, markers with
// image 7, and alpha 4. Lossless rows use the long form instead, with the low six bits set to 0x3F
// followed by a 32-bit length.
std::vector<TTagCase> Cases() {
    return {
        {"DefineBits without data",
         [] { return DefineBits(1, {}); },
         [] { return std::make_unique<TSWFDefineBits>(); },
         1,
         {0x86, 0x01, 0x01, 0x00, 0xFF, 0xD8, 0xFF, 0xD9}},
        {"DefineBits",
         [] { return DefineBits(0x1234, kImage); },
         [] { return std::make_unique<TSWFDefineBits>(); },
         1,
         {0x89, 0x01, 0x34, 0x12, 0xFF, 0xD8, 0xAA, 0xBB, 0xCC, 0xFF, 0xD9}},
        {"DefineBitsJPEG2",
         [] { return JPEG2(1, kImage); },
         [] { return std::make_unique<TSWFDefineBitsJPEG2>(); },
         2,
         {0x49, 0x05, 0x01, 0x00, 0xFF, 0xD8, 0xAA, 0xBB, 0xCC, 0xFF, 0xD9}},
        // Alpha-data offset = 3 image bytes + 4 marker bytes.
        {"DefineBitsJPEG3",
         [] { return JPEG3(2, kImage, kAlpha); },
         [] { return std::make_unique<TSWFDefineBitsJPEG3>(); },
         3,
         {0xD1, 0x08, 0x02, 0x00, 0x07, 0x00, 0x00, 0x00, 0xFF, 0xD8, 0xAA, 0xBB, 0xCC, 0xFF, 0xD9,
          0x78, 0x9C, 0x11, 0x22}},
        {"DefineBitsJPEG3 without data",
         [] { return JPEG3(2, {}, {}); },
         [] { return std::make_unique<TSWFDefineBitsJPEG3>(); },
         3,
         {0xCA, 0x08, 0x02, 0x00, 0x04, 0x00, 0x00, 0x00, 0xFF, 0xD8, 0xFF, 0xD9}},
        // Lossless tags always take the long header, however short the body.
        {"DefineBitsLossless format 5",
         [] {
             // Format 5 has no colour-table byte, so the length of 10 is ID 2 + format 1 + width 2
             // + height 2 + payload 3, and the 9 given as table size is left out.
             return Lossless<TSWFDefineBitsLossless>(1, 5, 3, 1, 9, {0x01, 0x02, 0x03});
         },
         [] { return std::make_unique<TSWFDefineBitsLossless>(); },
         2,
         {0x3F, 0x05, 0x0A, 0x00, 0x00, 0x00, 0x01, 0x00, 0x05, 0x03, 0x00, 0x01, 0x00, 0x01, 0x02,
          0x03}},
        {"DefineBitsLossless format 3 has the colour-table size",
         [] { return Lossless<TSWFDefineBitsLossless>(7, 3, 0x105, 2, 2, {0x09}); },
         [] { return std::make_unique<TSWFDefineBitsLossless>(); },
         2,
         {0x3F, 0x05, 0x09, 0x00, 0x00, 0x00, 0x07, 0x00, 0x03, 0x05, 0x01, 0x02, 0x00, 0x02,
          0x09}},
        {"DefineBitsLossless2 without payload",
         [] { return Lossless<TSWFDefineBitsLossless2>(1, 5, 1, 1, 0, {}); },
         [] { return std::make_unique<TSWFDefineBitsLossless2>(); },
         3,
         {0x3F, 0x09, 0x07, 0x00, 0x00, 0x00, 0x01, 0x00, 0x05, 0x01, 0x00, 0x01, 0x00}},
        {"DefineBitsLossless2 format 3",
         [] {
             // Here the length of 10 is ID 2 + format 1 + width 2 + height 2 + table size 1 +
             // payload 2, with the table-size byte 0xFF placed before the payload.
             return Lossless<TSWFDefineBitsLossless2>(3, 3, 4, 4, 255, {0x78, 0x01});
         },
         [] { return std::make_unique<TSWFDefineBitsLossless2>(); },
         3,
         {0x3F, 0x09, 0x0A, 0x00, 0x00, 0x00, 0x03, 0x00, 0x03, 0x04, 0x00, 0x04, 0x00, 0xFF, 0x78,
          0x01}},
    };
}

}  // namespace

TEST(BitmapTags, Bytes) {
    ExpectTagBytes(Cases());
}

// Write, read back, write again; and a copy by Assign writes the same.
TEST(BitmapTags, RoundTripAndAssign) {
    // A fresh tag read from the built bytes must give back every field; width 300 and height 200
    // exercise two-byte dimensions.
    ExpectTagRoundTrips(Cases());
    TSWFDefineBitsLossless lossless;
    ReadTag(lossless, TagBytes(*Lossless<TSWFDefineBitsLossless>(9, 3, 300, 200, 15, {1, 2})));
    EXPECT_EQ(lossless.CharacterID(), 9);
    EXPECT_EQ(lossless.BitmapFormat(), 3);
    EXPECT_EQ(lossless.Width(), 300);
    EXPECT_EQ(lossless.Height(), 200);
    EXPECT_EQ(lossless.ColorTableSize(), 15);
    EXPECT_EQ(Bytes(lossless.Data(), lossless.Data() + lossless.DataSize()), Bytes({1, 2}));
    EXPECT_TRUE(lossless.OwnsData());

    TSWFDefineBitsJPEG3 jpeg;
    ReadTag(jpeg, TagBytes(*JPEG3(4, kImage, kAlpha)));
    EXPECT_EQ(Bytes(jpeg.Data(), jpeg.Data() + jpeg.DataSize()), kImage);
    EXPECT_EQ(Bytes(jpeg.AlphaData(), jpeg.AlphaData() + jpeg.AlphaDataSize()), kAlpha);

    // A tag takes only sources of its own class or a subclass.
    TSWFDefineBits bits;
    TSWFDefineBitsLossless other;
    EXPECT_THROW(other.Assign(bits), Exception);
    EXPECT_THROW(jpeg.Assign(bits), Exception);
    EXPECT_THROW(bits.Assign(TSWFEnd()), Exception);
}

TEST(BitmapTags, DataBlocks) {
    // Borrowed bytes are written as they are and not owned; a copy owns its own.
    const uint8_t borrowed[] = {5, 6};
    TSWFDefineBitsJPEG2 a;
    // Passing a pointer and a size borrows the caller's array, so borrowed must outlive every use
    // of a.
    a.SetData(borrowed, 2);
    EXPECT_FALSE(a.OwnsData());
    TSWFDefineBitsJPEG2 b;
    b.Assign(a);
    EXPECT_TRUE(b.OwnsData());
    // Assign copies the borrowed bytes into a new block rather than sharing the pointer, yet both
    // tags write identical bytes.
    EXPECT_NE(b.Data(), a.Data());
    EXPECT_EQ(TagBytes(b), TagBytes(a));
    // A null pointer, or a size of zero or less, is no data.
    for (int32_t size : {0, -5}) {
        // A size that is not positive drops the pointer and leaves Data null.
        a.SetData(borrowed, size);
        EXPECT_EQ(a.DataSize(), 0);
        EXPECT_EQ(a.Data(), nullptr);
    }
    a.SetData(nullptr, 4);
    EXPECT_EQ(a.DataSize(), 0);
    // Null data writes like the empty case: 0x46 0x05 is code 21 with a 6-byte body of ID 0 and
    // the bare FF D8 FF D9 markers.
    EXPECT_EQ(TagBytes(a), Bytes({0x46, 0x05, 0x00, 0x00, 0xFF, 0xD8, 0xFF, 0xD9}));
}

TEST(BitmapTags, WriteEvents) {
    // Events write in place of the blocks, with the tag as sender.
    TSWFDefineBitsJPEG3 jpeg;
    jpeg.SetCharacterID(2);
    jpeg.SetData(Bytes{0x01});  // ignored while the event is assigned
    const TSWFObject* sender = nullptr;
    jpeg.SetOnDataWrite([&](TSWFObject& s, TBitsEngine& e) {
        sender = &s;
        Writes(kImage)(s, e);
    });
    jpeg.SetOnAlphaDataWrite(Writes(kAlpha));
    // The alpha-data offset comes from what the data event wrote (3 image bytes + 4 marker bytes =
    // 7), so the event output matches a JPEG3 built from stored bytes.
    const Bytes expected = TagBytes(*JPEG3(2, kImage, kAlpha));
    EXPECT_EQ(TagBytes(jpeg), expected);
    EXPECT_EQ(sender, &jpeg);

    // A copy takes the events.
    TSWFDefineBitsJPEG3 copy;
    copy.Assign(jpeg);
    EXPECT_EQ(TagBytes(copy), expected);
    EXPECT_EQ(copy.DataSize(), 0);

    // An event that leaves the position inside what it wrote: the end
    // marker still follows its bytes.
    TSWFDefineBits bits;
    bits.SetCharacterID(1);
    bits.SetOnDataWrite([](TSWFObject&, TBitsEngine& e) {
        e.Stream().WriteBuffer("\xAA\xBB\xCC", 3);
        e.Stream().SetPosition(0);
    });
    EXPECT_EQ(TagBytes(bits), TagBytes(*DefineBits(1, kImage)));

    TSWFDefineBitsLossless lossless;
    lossless.SetBitmapFormat(5);
    lossless.SetWidth(1);
    lossless.SetHeight(1);
    // The event supplies the payload after the bitmap header; the reference tag's ID 0 and table
    // size 0 match what this tag writes for the fields left unset.
    lossless.SetOnDataWrite(Writes({1, 2, 3}));
    EXPECT_EQ(TagBytes(lossless),
              TagBytes(*Lossless<TSWFDefineBitsLossless>(0, 5, 1, 1, 0, {1, 2, 3})));

    // Reading replaces the event by the bytes read.
    TSWFDefineBitsJPEG3 read;
    read.SetOnDataWrite(Writes({9}));
    read.SetOnAlphaDataWrite(Writes({9}));
    // Both events would write 0x09, so the equality below fails if either event survived the read.
    ReadTag(read, expected);
    EXPECT_FALSE(read.OnDataWrite());
    EXPECT_FALSE(read.OnAlphaDataWrite());
    EXPECT_EQ(TagBytes(read), expected);
}

TEST(BitmapTags, ReadingKeepsToTheBody) {
    struct Case {
        const char* name;
        std::function<std::unique_ptr<TSWFObject>()> fresh;
        Bytes tag;
        Bytes rewritten;  // what the tag read writes again
    };
    // Each tag is read and then written again, and the header lengths shrink by the bytes that are
    // dropped. 0x4A 0x05 is code 21 with 10 bytes; it is rewritten as 8 bytes, without FF D9 FF
    // D8. 0x85 0x01 is code 6 with 5 bytes, in which only AA follows the start marker, so the
    // image data comes out empty. 0xCB 0x08 is code 35 with 11 bytes; the offset of 0xFFFFFFFF is
    // cut to 5, the bytes left after the ID and offset, which leaves no alpha data.
    const Case cases[] = {
        // Words before the start marker (an end/start pair some writers put
        // first) are skipped.
        {"leading marker pair",
         [] { return std::make_unique<TSWFDefineBitsJPEG2>(); },
         {0x4A, 0x05, 0x01, 0x00, 0xFF, 0xD9, 0xFF, 0xD8, 0xAA, 0xBB, 0xFF, 0xD9},
         {0x48, 0x05, 0x01, 0x00, 0xFF, 0xD8, 0xAA, 0xBB, 0xFF, 0xD9}},
        // Without an end marker the last two bytes are still taken as one.
        {"no end marker",
         [] { return std::make_unique<TSWFDefineBits>(); },
         {0x85, 0x01, 0x01, 0x00, 0xFF, 0xD8, 0xAA},
         {0x86, 0x01, 0x01, 0x00, 0xFF, 0xD8, 0xFF, 0xD9}},
        // An alpha-data offset beyond the body is kept to the body.
        {"offset beyond the body",
         [] { return std::make_unique<TSWFDefineBitsJPEG3>(); },
         {0xCB, 0x08, 0x02, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xD8, 0xAA, 0xFF, 0xD9},
         {0xCB, 0x08, 0x02, 0x00, 0x05, 0x00, 0x00, 0x00, 0xFF, 0xD8, 0xAA, 0xFF, 0xD9}},
    };
    for (const Case& c : cases) {
        auto tag = c.fresh();
        ReadTag(*tag, c.tag);
        EXPECT_EQ(TagBytes(*tag), c.rewritten) << c.name;
    }
}

TEST(BitmapTags, MalformedBodiesRaise) {
    struct Case {
        const char* name;
        std::function<std::unique_ptr<TSWFObject>()> fresh;
        Bytes tag;
        const char* message;  // part of the error text
    };
    // Each body stops short of what the parser needs. 0x81 0x01 is code 6 with 1 byte, half an ID,
    // and 0xC5 0x08 gives JPEG3 only 5 bytes, the ID plus 3 of the 4 offset bytes. An offset of 3
    // is below the 4 marker bytes, and an offset of 4 with only FF D8 left cuts the markers. The
    // 6-byte Lossless header stops inside the height, and the 7-byte Lossless2 format 3 body ends
    // where the table-size byte belongs.
    const Case cases[] = {
        {"DefineBits without ID",
         [] { return std::make_unique<TSWFDefineBits>(); },
         {0x81, 0x01, 0x01},
         "ends before its character ID"},
        {"DefineBits without start marker",
         [] { return std::make_unique<TSWFDefineBits>(); },
         {0x85, 0x01, 0x01, 0x00, 0xD8, 0xFF, 0xD9},
         "no JPEG start-of-image marker"},
        {"JPEG3 without offset",
         [] { return std::make_unique<TSWFDefineBitsJPEG3>(); },
         {0xC5, 0x08, 0x01, 0x00, 0x04, 0x00, 0x00},
         "ends before its character ID and alpha-data offset"},
        {"JPEG3 offset below the markers",
         [] { return std::make_unique<TSWFDefineBitsJPEG3>(); },
         {0xC9, 0x08, 0x01, 0x00, 0x03, 0x00, 0x00, 0x00, 0xFF, 0xD8, 0xFF},
         "too short for its JPEG markers"},
        {"JPEG3 body cut inside the markers",
         [] { return std::make_unique<TSWFDefineBitsJPEG3>(); },
         {0xC8, 0x08, 0x01, 0x00, 0x04, 0x00, 0x00, 0x00, 0xFF, 0xD8},
         "too short for its JPEG markers"},
        {"Lossless header cut",
         [] { return std::make_unique<TSWFDefineBitsLossless>(); },
         {0x3F, 0x05, 0x06, 0x00, 0x00, 0x00, 0x01, 0x00, 0x05, 0x01, 0x00, 0x01},
         "ends before its bitmap header"},
        {"Lossless format 3 without table size",
         [] { return std::make_unique<TSWFDefineBitsLossless2>(); },
         {0x3F, 0x09, 0x07, 0x00, 0x00, 0x00, 0x01, 0x00, 0x03, 0x01, 0x00, 0x01, 0x00},
         "ends before its colour-table size"},
    };
    for (const Case& c : cases) {
        auto tag = c.fresh();
        ExpectRaises<EReadError>(c.name, [&] { ReadTag(*tag, c.tag); }, c.message);
    }
}
