/*
 * Exercises the tag base class through two local tag classes. TFillTag writes a counted run of
 * bytes to probe the tag header, and TFieldsTag writes and reads a word, a RECT and a string to
 * probe reading. The tests cover short and long headers, copying a tag body from a stream, reading
 * several tags in a row, malformed input raising EReadError, and Assign. A header word, low byte
 * first, holds the code times 64 plus the length; 63 in the low six bits means a four-byte length
 * follows.
 */
#include <gtest/gtest.h>

#include "platform/Exceptions.h"
#include "swf/SWFObject.h"
#include "SWFTestUtil.h"

using namespace qv;
using qv::test::Bytes;
using qv::test::ExpectRaises;
using qv::test::TagBytes;

namespace {

// A tag whose body is `length` bytes 0, 1, 2, ...
class TFillTag : public TSWFObject {
public:
    TFillTag(uint16_t code, uint32_t length) : TSWFObject(code), FLength(length) {}
    // Assigning a ShowFrame into a TFillTag raises Exception, as AssignCopiesBodySizeOnly shows.
    void Assign(const TBasedSWFObject& source) override {
        TSWFObject::Assign(source);
        FLength = SourceAs<TFillTag>(source).FLength;
    }
    void WriteBody(TBitsEngine& e) override {
        // The byte value wraps at 256, so a 300-byte body ends with 43.
        for (uint32_t i = 0; i < FLength; ++i) e.WriteByte(uint8_t(i));
    }

private:
    uint32_t FLength;
};

// A tag with fixed fields: a word and a RECT, then a string.
class TFieldsTag : public TSWFObject {
public:
    TFieldsTag() : TSWFObject(77) {}
    // Copies only what the base copies; Word, Bounds and Name keep their old values.
    void Assign(const TBasedSWFObject& source) override { TSWFObject::Assign(source); }
    // Reads in the same order WriteBody writes; a body too short for these fields raises
    // EReadError, as the MalformedTagsRaise cases show.
    void ReadBody(TBitsEngine& e) override {
        Word = e.ReadWord();
        Bounds = e.ReadRect();
        Name = e.ReadString();
    }
    void WriteBody(TBitsEngine& e) override {
        e.WriteWord(Word);
        e.WriteRect(Bounds);
        e.WriteString(Name);
    }
    uint16_t Word = 0;
    TSWFRectRec Bounds;
    std::string Name;
};

}  // namespace

TEST(SWFObject, EmptyTags) {
    TSWFShowFrame show;
    TSWFEnd end;
    // ShowFrame is code 1, so its header word is 1*64 = 0x0040; End is code 0 with length 0.
    EXPECT_EQ(TagBytes(show), Bytes({0x40, 0x00}));
    EXPECT_EQ(TagBytes(end), Bytes({0x00, 0x00}));
    EXPECT_EQ(show.BodySize(), 0u);
    EXPECT_EQ(show.TagID(), 1);
    EXPECT_EQ(end.MinVersion(), 1);
    EXPECT_EQ(end.ObjectKind(), 0);
}

TEST(SWFObject, HeaderForm) {
    struct Case {
        uint16_t code;
        uint32_t length;
        Bytes header;
    };
    // Code 9 with length 62 gives 9*64+62 = 638 = 0x027E, written 0x7E 0x02. At length 63 the
    // field holds 63 and four length bytes follow, so 9/63 takes six header bytes.
    const Case cases[] = {
        {9, 0, {0x40, 0x02}},
        {9, 62, {0x7E, 0x02}},
        {9, 63, {0x7F, 0x02, 0x3F, 0x00, 0x00, 0x00}},
        {9, 300, {0x7F, 0x02, 0x2C, 0x01, 0x00, 0x00}},
        {21, 5, {0x45, 0x05}},
        // These three codes always take the long form.
        {20, 5, {0x3F, 0x05, 0x05, 0x00, 0x00, 0x00}},
        {36, 0, {0x3F, 0x09, 0x00, 0x00, 0x00, 0x00}},
        {60, 1, {0x3F, 0x0F, 0x01, 0x00, 0x00, 0x00}},
        {1023, 2, {0xC2, 0xFF}},
    };
    for (const Case& c : cases) {
        TFillTag tag(c.code, c.length);
        const Bytes bytes = TagBytes(tag);
        // ASSERT stops this case before the slice below can read past a result that is too short.
        ASSERT_EQ(bytes.size(), c.header.size() + c.length) << c.code << "/" << c.length;
        EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + c.header.size()), c.header)
            << c.code << "/" << c.length;
        EXPECT_EQ(tag.BodySize(), c.length);
        if (c.length > 0) {
            // The last body byte equals the length less one, truncated to a byte, which proves the
            // whole body followed the header.
            EXPECT_EQ(bytes.back(), uint8_t(c.length - 1));
        }
    }
    // 1023*64+2 = 0xFFC2 uses the top code; 1024 does not fit above the six length bits, so
    // writing raises EWriteError.
    TFillTag tooHigh(1024, 0);
    EXPECT_THROW(TagBytes(tooHigh), EWriteError);
}

TEST(SWFObject, WriteTagFromStream) {
    TMemoryStream body;
    for (int i = 0; i < 70; ++i) {
        uint8_t b = uint8_t(i);
        body.WriteBuffer(&b, 1);
    }
    body.SetPosition(0);
    TMemoryStream out;
    // 70 bytes exceed 62, so the long form is used: 39*64+63 = 0x09FF, then 70 as four bytes, for
    // 76 in all.
    WriteTagFromStream(out, 39, body, 0);  // whole body, long form
    ASSERT_EQ(out.Size(), 76);
    EXPECT_EQ(Bytes(out.Bytes().begin(), out.Bytes().begin() + 6),
              Bytes({0xFF, 0x09, 70, 0, 0, 0}));
    EXPECT_EQ(out.Bytes()[6], 0);
    EXPECT_EQ(out.Bytes()[75], 69);

    TMemoryStream part;
    body.SetPosition(5);
    // Three bytes from position 5 give the short header 39*64+3 = 0x09C3, followed by bytes 5, 6
    // and 7.
    WriteTagFromStream(part, 39, body, 3);  // from the current position
    EXPECT_EQ(part.Bytes(), Bytes({0xC3, 0x09, 5, 6, 7}));

    TMemoryStream empty, framed;
    // An empty source with count 0 writes the header alone.
    WriteTagFromStream(framed, 1, empty, 0);
    EXPECT_EQ(framed.Bytes(), Bytes({0x40, 0x00}));

    TMemoryStream shortBody, failed;
    shortBody.WriteBuffer("ab", 2);
    shortBody.SetPosition(0);
    // The copy fails once the 2-byte source runs out before 5 bytes.
    EXPECT_THROW(WriteTagFromStream(failed, 39, shortBody, 5), EReadError);
}

TEST(SWFObject, ReadTagsBack) {
    TFieldsTag a;
    a.Word = 0xBEEF;
    a.Bounds = {-20, 400, 0, 300};
    a.Name = "label";
    TFillTag big(9, 100);
    TMemoryStream s;
    {
        // All three tags go through one engine, and it goes out of scope before the stream is
        // rewound for reading.
        TBitsEngine e(s);
        a.WriteToStream(e);
        big.WriteToStream(e);
        TSWFEnd().WriteToStream(e);
    }
    s.SetPosition(0);
    TBitsEngine r(s);
    TFieldsTag b;
    b.ReadFromStream(r);
    EXPECT_EQ(b.TagID(), 77);
    EXPECT_EQ(b.BodySize(), a.BodySize());
    EXPECT_EQ(b.Word, 0xBEEF);
    EXPECT_EQ(b.Bounds, a.Bounds);
    EXPECT_EQ(b.Name, "label");
    // A tag whose class reads nothing is still consumed whole.
    TSWFObject skipped;
    // The base class reads no fields, yet all 100 body bytes are passed over, leaving the engine
    // at the End tag.
    skipped.ReadFromStream(r);
    EXPECT_EQ(skipped.TagID(), 9);
    EXPECT_EQ(skipped.BodySize(), 100u);
    // Reading the bare header consumes End's two bytes, so nothing remains.
    const TSWFTagHeader last = ReadTagHeader(r);
    EXPECT_EQ(last.TagID, 0);
    EXPECT_EQ(last.Length, 0u);
    EXPECT_EQ(r.Remaining(), 0);
}

TEST(SWFObject, MalformedTagsRaise) {
    struct Case {
        const char* name;
        Bytes data;
        const char* message;  // part of the error text
    };
    // Every case starts with code 77: 0x43 0x13 is 0x1343 = 77*64+3. "claims 10" gives one byte of
    // ten, the long form claims 0xFFFFFFFF with none, and the last case stops inside the four
    // length bytes.
    const Case cases[] = {
        // Code 77 with a 3-byte body: the word fits, the RECT does not.
        {"body too short for its fields", {0x43, 0x13, 0xEF, 0xBE, 0x70}, "body of SWF tag 77"},
        {"string runs to the end of the body", {0x44, 0x13, 0x01, 0x00, 0x00, 'a'}, "body of SWF tag 77"},
        {"length beyond the data", {0x4A, 0x13, 0x01}, "claims 10 bytes"},
        {"long length beyond the data", {0x7F, 0x13, 0xFF, 0xFF, 0xFF, 0xFF}, "claims 4294967295"},
        {"header cut short", {0x7F, 0x13, 0x01}, "Unexpected end"},
    };
    for (const Case& c : cases) {
        TBytesStream s(c.data.data(), int64_t(c.data.size()));
        TBitsEngine e(s);
        TFieldsTag tag;
        // Each case gets a fresh stream, engine and tag, so one failure leaves no state for the
        // next.
        ExpectRaises<EReadError>(c.name, [&] { tag.ReadFromStream(e); }, c.message);
    }
}

TEST(SWFObject, AssignCopiesBodySizeOnly) {
    TFillTag a(9, 10), b(12, 0);
    // a is written first; Assign then carries its body size of 10, but b keeps its own code 12.
    TagBytes(a);
    b.Assign(a);
    EXPECT_EQ(b.BodySize(), 10u);
    EXPECT_EQ(b.TagID(), 12);
    TSWFShowFrame show;
    TSWFEnd end;
    // Assign between different tag classes raises Exception, whichever side is the local class.
    EXPECT_THROW(show.Assign(end), Exception);
    EXPECT_THROW(b.Assign(show), Exception);
}
