/*
 * Checks that the display-list tags (placement, removal, background colour, frame label, protect,
 * end and show frame) write the expected bytes, read back what they wrote, and reject truncated
 * bodies. Cases() builds one table of TTagCase entries, and both the Bytes test and the
 * RoundTripAndAssign test hand it to helpers from SWFTestUtil. Each entry holds a factory for a
 * configured tag, a factory for an empty tag to read into, the expected minimum version, and the
 * expected bytes. The other tests drive single tags through TagBytes and ReadTag to check
 * PlaceObject2 flag handling, Protect password hashing, reading that stays inside the body, and
 * the error text for cut tags.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "platform/Exceptions.h"
#include "swf/SWFDisplayList.h"
#include "swf/SWFmd5.h"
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

// Takes a by value, so calls can be nested on temporaries as in the protect-with-hash case.
Bytes Cat(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Default-constructs a T, lets setup configure it, and returns it as a TSWFObject pointer so that
// every case factory has the same return type.
template <class T>
std::unique_ptr<TSWFObject> Made(const std::function<void(T&)>& setup) {
    auto t = std::make_unique<T>();
    setup(*t);
    return t;
}

// MD5Test checks that MD5Crypt of "password" with salt "ab" gives this hash. It has 28 characters,
// which is the length the protect case copies into its expected bytes.
const char* const kHash = "$1$ab$oKsM6dtDD2L1bKowOBX.7.";  // "password"

// Each call builds fresh factories, and every factory makes a new object, so no two cases or tests
// share a tag.
std::vector<TTagCase> Cases() {
    using P = TSWFPlaceObject2;
    // The empty placement that every PlaceObject2 case reads into.
    auto place = [] { return std::make_unique<P>(); };
    return {
        {"place character at depth",
         [] {
             return Made<P>([](P& p) {
                 p.SetDepth(1);
                 p.SetCharacterID(3);
             });
         },
         place,
         3,
         {0x85, 0x06, 0x02, 0x01, 0x00, 0x03, 0x00}},
        {"move with a new matrix",
         [] {
             return Made<P>([](P& p) {
                 p.SetDepth(1);
                 p.SetMoveFlag(true);
                 // The result is not used. The call alone creates an identity matrix and sets
                 // HasMatrix, so the move still writes a matrix.
                 p.GetMatrix();
             });
         },
         place,
         3,
         {0x84, 0x06, 0x05, 0x01, 0x00, 0x00}},
        {"matrix with translation",
         [] {
             return Made<P>([](P& p) {
                 p.SetDepth(2);
                 p.SetCharacterID(1);
                 p.GetMatrix().SetTranslate(60, 80);
             });
         },
         place,
         3,
         {0x88, 0x06, 0x06, 0x02, 0x00, 0x01, 0x00, 0x10, 0x78, 0xA0}},
        {"matrix with scale",
         [] {
             return Made<P>([](P& p) {
                 p.SetDepth(2);
                 p.GetMatrix().SetScale(1.0f, 1.0f);
             });
         },
         place,
         3,
         {0x89, 0x06, 0x04, 0x02, 0x00, 0xC9, 0x00, 0x00, 0x40, 0x00, 0x00}},
        // A transform without terms is a CXFORMWITHALPHA of one zero byte.
        {"empty colour transform",
         [] {
             return Made<P>([](P& p) {
                 p.SetDepth(1);
                 p.SetCharacterID(3);
                 // The call alone creates a transform with no terms and sets its flag, which gives
                 // the single zero byte described above.
                 p.GetColorTransform();
             });
         },
         place,
         3,
         {0x86, 0x06, 0x0A, 0x01, 0x00, 0x03, 0x00, 0x00}},
        {"colour transform with add terms",
         [] {
             return Made<P>([](P& p) {
                 p.SetDepth(1);
                 // A negative add term checks that signed values survive the packed encoding.
                 p.GetColorTransform().SetAddR(-1);
                 p.GetColorTransform().SetAddA(10);
             });
         },
         place,
         3,
         {0x87, 0x06, 0x08, 0x01, 0x00, 0x97, 0xE0, 0x02, 0x80}},
        // Only CXFORMWITHALPHA is valid here: a transform without alpha
        // terms gets a neutral alpha multiplier (256).
        {"colour transform without alpha",
         [] {
             return Made<P>([](P& p) {
                 p.SetDepth(1);
                 TSWFColorTransform& c = p.GetColorTransform();
                 c.SetMultR(128);
                 c.SetMultG(256);
                 c.SetMultB(0);
                 // Even with alpha switched off, the writer still emits the alpha form described
                 // above.
                 c.SetHasAlpha(false);
             });
         },
         place,
         3,
         {0x89, 0x06, 0x08, 0x01, 0x00, 0x68, 0x80, 0x40, 0x00, 0x04, 0x00}},
        {"ratio, name and clip depth",
         [] {
             return Made<P>([](P& p) {
                 p.SetDepth(0x0102);
                 p.SetCharacterID(4);
                 // The depth 0x0102 and the ratio 0xBEEF show up low byte first in the expected
                 // bytes, as 02 01 and EF BE.
                 p.SetRatio(0xBEEF);
                 p.SetName("ab");
                 p.SetClipDepth(9);
             });
         },
         place,
         3,
         {0x8C, 0x06, 0x72, 0x02, 0x01, 0x04, 0x00, 0xEF, 0xBE, 0x61, 0x62, 0x00, 0x09, 0x00}},
        // Names are UTF-8 and written as they are; a 0 byte inside ends the name.
        {"UTF-8 name",
         [] { return Made<P>([](P& p) { p.SetName(std::string("帧\0x", 5)); }); },
         place,
         3,
         {0x87, 0x06, 0x20, 0x00, 0x00, 0xE5, 0xB8, 0xA7, 0x00}},
        {"empty name clears HasName",
         [] {
             return Made<P>([](P& p) {
                 p.SetName("x");
                 // Setting an empty name after a non-empty one drops the name flag, so the body
                 // holds only the flags and the depth.
                 p.SetName("");
             });
         },
         place,
         3,
         {0x83, 0x06, 0x00, 0x00, 0x00}},
        {"remove object",
         [] {
             return Made<TSWFRemoveObject>([](auto& r) {
                 // The setters can be called in any order. The writer puts the character ID before
                 // the depth, which is also the order the truncation message lists them in.
                 r.SetCharacterID(3);
                 r.SetDepth(1);
             });
         },
         [] { return std::make_unique<TSWFRemoveObject>(); },
         1,
         {0x44, 0x01, 0x03, 0x00, 0x01, 0x00}},
        {"remove object 2",
         [] { return Made<TSWFRemoveObject2>([](auto& r) { r.SetDepth(7); }); },
         [] { return std::make_unique<TSWFRemoveObject2>(); },
         3,
         {0x02, 0x07, 0x07, 0x00}},
        {"background colour",
         [] {
             // Only red, green and blue are written, three bytes with no alpha.
             return Made<TSWFSetBackgroundColor>(
                 [](auto& b) { b.Color().SetRGB(MakeRGB(255, 0, 128)); });
         },
         [] { return std::make_unique<TSWFSetBackgroundColor>(); },
         1,
         {0x43, 0x02, 0xFF, 0x00, 0x80}},
        {"frame label",
         [] { return std::make_unique<TSWFFrameLabel>("f1"); },
         [] { return std::make_unique<TSWFFrameLabel>(); },
         3,
         {0xC3, 0x0A, 0x66, 0x31, 0x00}},
        {"named anchor",
         [] {
             return Made<TSWFFrameLabel>([](auto& l) {
                 l.SetName("f1");
                 // The named-anchor flag raises the version to 6 and adds one byte after the
                 // name's terminator.
                 l.SetNamedAnchor(true);
             });
         },
         [] { return std::make_unique<TSWFFrameLabel>(); },
         6,
         {0xC4, 0x0A, 0x66, 0x31, 0x00, 0x01}},
        {"empty frame label",
         [] { return std::make_unique<TSWFFrameLabel>(); },
         [] { return std::make_unique<TSWFFrameLabel>(); },
         3,
         {0xC1, 0x0A, 0x00}},
        {"protect without password",
         [] { return std::make_unique<TSWFProtect>(); },
         [] { return std::make_unique<TSWFProtect>(); },
         2,
         {0x00, 0x06}},
        {"protect with a hash", [] { return Made<TSWFProtect>([](auto& p) { p.SetHash(kHash); }); },
         [] { return std::make_unique<TSWFProtect>(); }, 5,
         Cat(Cat({0x1F, 0x06, 0x00, 0x00}, Bytes(kHash, kHash + 28)), {0x00})},
        {"end",
         [] { return std::make_unique<TSWFEnd>(); },
         [] { return std::make_unique<TSWFEnd>(); },
         1,
         {0x00, 0x00}},
        {"show frame",
         [] { return std::make_unique<TSWFShowFrame>(); },
         [] { return std::make_unique<TSWFShowFrame>(); },
         1,
         {0x40, 0x00}},
    };
}

}  // namespace

TEST(DisplayListTags, Bytes) {
    ExpectTagBytes(Cases());
}

TEST(DisplayListTags, RoundTripAndAssign) {
    ExpectTagRoundTrips(Cases());
    TSWFRemoveObject remove;
    TSWFRemoveObject2 remove2;
    // Assign only accepts the same tag class and throws Exception otherwise, even between the two
    // removal tags.
    EXPECT_THROW(remove.Assign(remove2), Exception);
    TSWFPlaceObject2 place;
    EXPECT_THROW(place.Assign(remove), Exception);
}

TEST(DisplayListTags, PlaceObject2Fields) {
    TSWFPlaceObject2 p;
    // A fresh placement reports version 3 and has neither a matrix object nor its flag.
    EXPECT_EQ(p.SWFVersion(), 3);
    EXPECT_EQ(p.Matrix(), nullptr);
    EXPECT_FALSE(p.HasMatrix());
    // Asking for the matrix again sets the flag again.
    p.GetMatrix().SetTranslate(20, 40);
    // Clearing the flag keeps the matrix object. The GetMatrix call below sets the flag again, and
    // the earlier translation of 20, 40 is still there.
    p.SetHasMatrix(false);
    p.GetMatrix();
    EXPECT_TRUE(p.HasMatrix());
    EXPECT_EQ(p.Matrix()->TranslateX(), 20);
    // A transform created through GetColorTransform has alpha switched on.
    EXPECT_TRUE(p.GetColorTransform().HasAlpha());
    p.SetCharacterID(5);
    p.SetDepth(2);

    TSWFPlaceObject2 read;
    ReadTag(read, TagBytes(p));
    EXPECT_TRUE(read.HasCharacter());
    EXPECT_EQ(read.CharacterID(), 5);
    EXPECT_EQ(read.Depth(), 2);
    ASSERT_NE(read.Matrix(), nullptr);
    EXPECT_EQ(read.Matrix()->TranslateY(), 40);
    ASSERT_NE(read.ColorTransform(), nullptr);
    EXPECT_TRUE(read.ColorTransform()->HasAlpha());

    // Assign clears the flags of the parts the source lacks.
    TSWFPlaceObject2 bare;
    bare.SetDepth(9);
    // Assign copies the bare tag's state, including the cleared character, matrix and transform
    // flags, so both tags then write identical bytes.
    read.Assign(bare);
    EXPECT_FALSE(read.HasCharacter());
    EXPECT_FALSE(read.HasMatrix());
    EXPECT_FALSE(read.HasColorTransform());
    EXPECT_EQ(read.Depth(), 9);
    EXPECT_EQ(TagBytes(read), TagBytes(bare));

    // A flag set without its part writes a fresh one: the identity matrix.
    TSWFPlaceObject2 flagged;
    // The flags are set without calling GetMatrix or GetColorTransform, so neither part exists
    // before writing.
    flagged.SetHasMatrix(true);
    flagged.SetHasColorTransform(true);
    EXPECT_EQ(TagBytes(flagged), Bytes({0x85, 0x06, 0x0C, 0x00, 0x00, 0x00, 0x00}));
}

// Clip actions without a record: read (flags of SWF 3 width, then the end),
// and written with the flag cleared since there is nothing to carry.
TEST(DisplayListTags, PlaceObject2ClipActionsPassedOver) {
    const Bytes tag = {0x8B, 0x06, 0x82, 0x01, 0x00, 0x03, 0x00,
                       0x00, 0x00, 0x01, 0x00, 0x00, 0x00};
    TSWFPlaceObject2 p;
    ReadTag(p, tag);
    EXPECT_TRUE(p.HasClipActions());
    EXPECT_EQ(p.CharacterID(), 3);
    // Reading clip actions raises the minimum version to 5. A SWF version set above that takes
    // over, as 7 does here.
    EXPECT_EQ(p.MinVersion(), 5);
    p.SetSWFVersion(7);
    EXPECT_EQ(p.MinVersion(), 7);
    // The clip-action flag and data are gone, so the output is the same as the plain "place
    // character at depth" case.
    EXPECT_EQ(TagBytes(p), Bytes({0x85, 0x06, 0x02, 0x01, 0x00, 0x03, 0x00}));
}

TEST(DisplayListTags, ProtectHashesThePassword) {
    TSWFProtect p;
    // SetPassword alone raises MinVersion to 5. The written hash is then taken from the output and
    // compared with Hash().
    p.SetPassword("password");
    EXPECT_EQ(p.MinVersion(), 5);
    const Bytes first = TagBytes(p);
    // 2 header bytes, then 31 bytes of body: the 2-byte reserved word, the 28-character hash and
    // its terminating 0.
    ASSERT_EQ(first.size(), 2u + 31u);
    EXPECT_EQ(Bytes(first.begin(), first.begin() + 7),
              Bytes({0x1F, 0x06, 0x00, 0x00, '$', '1', '$'}));
    EXPECT_EQ(first.back(), 0);
    // The hash runs from just after the reserved word to just before the terminating 0.
    const std::string hash(first.begin() + 4, first.end() - 1);
    EXPECT_EQ(p.Hash(), hash);
    // Passing an existing hash as the salt reproduces that hash, which lets the test verify the
    // password without knowing the random salt.
    EXPECT_EQ(MD5Crypt("password", hash), hash);
    EXPECT_EQ(std::string(first.begin(), first.end()).find("password"), std::string::npos);
    // The hash made once is kept while it fits the password.
    EXPECT_EQ(TagBytes(p), first);
    // A hash of another password is replaced.
    p.SetHash(MD5Crypt("other", "xy"));
    const Bytes again = TagBytes(p);
    EXPECT_EQ(MD5Crypt("password", p.Hash()), p.Hash());
    EXPECT_NE(p.Hash(), MD5Crypt("other", "xy"));
    EXPECT_EQ(again.size(), first.size());

    TSWFProtect read;
    // Reading drops any earlier password. The tag keeps only the hash it read and writes the same
    // bytes it was read from.
    read.SetPassword("stale");
    ReadTag(read, first);
    EXPECT_EQ(read.Hash(), hash);
    EXPECT_TRUE(read.Password().empty());
    EXPECT_EQ(TagBytes(read), first);
}

TEST(DisplayListTags, ReadingKeepsToTheBody) {
    // Protect: at most 255 bytes of hash, ending at its 0 byte.
    Bytes longHash = {0x3F, 0x06, 0x2C, 0x01, 0x00, 0x00, 0x00, 0x00};
    for (int i = 0; i < 298; ++i) longHash.push_back('h');
    TSWFProtect p;
    ReadTag(p, longHash);
    EXPECT_EQ(p.Hash(), std::string(255, 'h'));
    // Bytes after the first 0 are ignored, so the hash is just "a".
    ReadTag(p, {0x06, 0x06, 0x00, 0x00, 'a', 0x00, 'b', 'c'});
    EXPECT_EQ(p.Hash(), "a");
    // A body of only the reserved word gives an empty hash and the same version 2 as a protect
    // without a password.
    ReadTag(p, {0x02, 0x06, 0x00, 0x00});
    EXPECT_EQ(p.Hash(), "");
    EXPECT_EQ(p.MinVersion(), 2);

    // A frame label followed by two bytes is no named anchor.
    TSWFFrameLabel l;
    // There are two bytes after the name instead of one, so the anchor byte is not taken.
    ReadTag(l, {0xC4, 0x0A, 'f', 0x00, 0x01, 0x01});
    EXPECT_EQ(l.Name(), "f");
    EXPECT_FALSE(l.NamedAnchor());

    // ReadBody on a stream that goes on after the body: the reader stops at
    // the body's end, and a body too short for its fields raises instead of
    // reading into what follows.
    const Bytes stream = {0x07, 0x00, 0xEE, 0xEE, 0x05, 0x00};
    // Two RemoveObject2 bodies, depth 7 and depth 5, with two 0xEE filler bytes between them that
    // must never be read as depth.
    TBytesStream s(stream.data(), int64_t(stream.size()));
    TBitsEngine e(s);
    TSWFRemoveObject2 r;
    // The body size bounds what ReadBody may consume. After the 2-byte depth, the rest of the
    // 4-byte body is passed over, leaving the stream at position 4.
    r.SetBodySize(4);
    r.ReadBody(e);
    EXPECT_EQ(r.Depth(), 7);
    EXPECT_EQ(s.Position(), 4);
    TSWFRemoveObject r1;
    r1.SetBodySize(2);
    s.SetPosition(0);
    // RemoveObject needs a 2-byte character ID and a 2-byte depth. With a 2-byte body it throws,
    // and the stream stays at position 2 instead of moving into the 0xEE bytes.
    EXPECT_THROW(r1.ReadBody(e), EReadError);
    EXPECT_EQ(s.Position(), 2);
    // A body size beyond the stream is kept to the stream.
    s.SetPosition(4);
    // Only 2 bytes are left after position 4, so the 1000-byte body is cut to them and the depth 5
    // is still read.
    r.SetBodySize(1000);
    r.ReadBody(e);
    EXPECT_EQ(r.Depth(), 5);
    EXPECT_EQ(e.Remaining(), 0);
}

TEST(DisplayListTags, MalformedBodiesRaise) {
    // Each case has a label for failures, a factory for an empty tag, a whole tag with its header,
    // and text the error message must contain.
    struct Case {
        const char* name;
        std::function<std::unique_ptr<TSWFObject>()> fresh;
        Bytes tag;
        const char* message;
    };
    // Fixed fields that are cut off give a message naming the field. A matrix or a string that
    // runs past the body gives the generic "Unexpected end of body" message with the tag code.
    const Case cases[] = {
        {"placement without depth",
         [] { return std::make_unique<TSWFPlaceObject2>(); },
         {0x82, 0x06, 0x02, 0x01},
         "ends before its flags and depth"},
        {"placement announcing a matrix it lacks",
         [] { return std::make_unique<TSWFPlaceObject2>(); },
         {0x83, 0x06, 0x04, 0x01, 0x00},
         "Unexpected end of body of SWF tag 26"},
        {"placement name without terminator",
         [] { return std::make_unique<TSWFPlaceObject2>(); },
         {0x84, 0x06, 0x20, 0x01, 0x00, 'a'},
         "Unexpected end of body of SWF tag 26"},
        {"remove object cut",
         [] { return std::make_unique<TSWFRemoveObject>(); },
         {0x43, 0x01, 0x03, 0x00, 0x01},
         "ends before its character ID and depth"},
        {"remove object 2 cut",
         [] { return std::make_unique<TSWFRemoveObject2>(); },
         {0x01, 0x07, 0x07},
         "ends before its depth"},
        {"background colour cut",
         [] { return std::make_unique<TSWFSetBackgroundColor>(); },
         {0x42, 0x02, 0xFF, 0x00},
         "ends before its colour"},
        {"label without terminator",
         [] { return std::make_unique<TSWFFrameLabel>(); },
         {0xC2, 0x0A, 'f', '1'},
         "Unexpected end of body of SWF tag 43"},
        {"protect of one byte",
         [] { return std::make_unique<TSWFProtect>(); },
         {0x01, 0x06, 0x00},
         "ends before its reserved word"},
    };
    for (const Case& c : cases) {
        // Each case reads into a new tag, so nothing from an earlier read carries over.
        auto tag = c.fresh();
        ExpectRaises<EReadError>(c.name, [&] { ReadTag(*tag, c.tag); }, c.message);
    }
}
