/*
 * Checks TFlashMovie through its public calls. Characters get IDs in creation order and are owned
 * and indexed by the movie, while placement, removal and frame calls append tags without taking
 * IDs. MakeStream turns the object list into a body of tags that ends in End, settling the
 * version, frame count and protection as it goes. Most tests build a movie, fill it, then split
 * BodyStream back into tags with the support helpers and compare tag codes and bodies. Later tests
 * compare StreamTo with MakeStream plus SaveToStream, and SaveToFile with header and body, and
 * check the owner a shape takes when adopted or assigned.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "MovieTestSupport.h"
#include "movie/FlashMovie.h"
#include "swf/SWFDisplayList.h"

using namespace qv;
using namespace qv::test;

namespace {

// Runs MakeStream first so BodyStream holds freshly written tags, then splits those bytes into
// tags; tests that read BodyStream directly must call MakeStream themselves.
std::vector<TTag> MakeBody(TFlashMovie& movie) {
    movie.MakeStream();
    return SplitTags(movie.BodyStream().Bytes());
}

// A 2 by 2, 24-bit picture from the support helpers, used wherever a test needs some bitmap and
// its size does not matter.
TBMPReader SmallPicture() {
    TBMPReader r = MakePicture(2, 2, 24);
    return r;
}

// A bitmap, its rectangle placed and removed, two frames: what the
// converter puts in a movie.
void ConvertersMovie(TFlashMovie& m) {
    // The image is added before the shape, so it takes ID 1 and its tag is already in front when
    // the shape's fill refers to it.
    TFlashImage* i = m.AddImageFromBMP(SmallPicture());
    TFlashShape* s = m.AddRectangle(0, 0, 2, 2);
    s->SetImageFill(*i, 1);
    m.PlaceObject(s, 1);
    // A null shape makes this a removal by depth alone, written as RemoveObject2 (see
    // RemoveObjectTags).
    m.RemoveObject(1, nullptr);
    m.ShowFrame(2);
}

}  // namespace

// With the last constructor argument true the movie works in pixels, and UnitScale is 20 twips per
// unit; IDs start at 1 with nothing owned and no protection.
TEST(FlashMovie, FreshMovie) {
    TFlashMovie movie(0, 0, 40, 30, 12, true);
    EXPECT_EQ(movie.NextID(), 1u);
    EXPECT_TRUE(movie.ObjectList().empty());
    EXPECT_EQ(movie.UnitScale(), 20);
    EXPECT_FALSE(movie.Protect());
    EXPECT_EQ(movie.Password(), "");
    EXPECT_EQ(movie.ImageList().Count(), 0u);
    EXPECT_EQ(movie.ShapeList().Count(), 0u);
}

// IDs are handed out in creation order whichever kind comes first; the
// kind lists index the objects the movie owns.
TEST(FlashMovie, CharacterIDsInCreationOrder) {
    // Both orders run, so the test shows IDs follow creation order rather than the kind of object.
    for (bool imageFirst : {true, false}) {
        SCOPED_TRACE(imageFirst ? "image first" : "shape first");
        TFlashMovie movie(0, 0, 40, 30, 12, true);
        TFlashImage* image = nullptr;
        TFlashShape* shape = nullptr;
        if (imageFirst) {
            image = movie.AddImageFromBMP(SmallPicture());
            shape = movie.AddShape();
        } else {
            shape = movie.AddShape();
            image = movie.AddImageFromBMP(SmallPicture());
        }
        EXPECT_EQ(image->GetCharacterID(), imageFirst ? 1 : 2);
        EXPECT_EQ(shape->GetCharacterID(), imageFirst ? 2 : 1);
        // The shape's DefineShape tag carries the same ID as the character it belongs to.
        EXPECT_EQ(shape->ShapeTag().ShapeID(), shape->GetCharacterID());
        EXPECT_EQ(movie.NextID(), 3u);
        ASSERT_EQ(movie.ObjectList().size(), 2u);
        ASSERT_EQ(movie.ImageList().Count(), 1u);
        ASSERT_EQ(movie.ShapeList().Count(), 1u);
        EXPECT_EQ(movie.ImageList()[0], image);
        EXPECT_EQ(movie.ShapeList()[0], shape);
        EXPECT_EQ(image->Owner(), &movie);
        EXPECT_EQ(shape->Owner(), &movie);
        // ObjectList holds the owning pointers in creation order; ImageList and ShapeList only
        // point at entries in it.
        EXPECT_EQ(movie.ObjectList()[imageFirst ? 0 : 1].get(), image);
    }
}

// Placements and plain tags take no ID.
TEST(FlashMovie, PlacementsAndTagsTakeNoID) {
    TFlashMovie movie(0, 0, 40, 30, 12, true);
    TFlashShape* shape = movie.AddShape();
    // The placement refers to the shape's ID 1 but takes no ID itself, and neither does the
    // ShowFrame tag, so NextID stays 2.
    TFlashPlaceObject* place = movie.PlaceObject(shape, 1);
    movie.AddObject(std::make_unique<TSWFShowFrame>());
    EXPECT_EQ(movie.NextID(), 2u);
    EXPECT_EQ(place->PlacedObject(), shape);
    EXPECT_EQ(place->PlaceTag().CharacterID(), 1);
    EXPECT_TRUE(place->PlaceTag().HasCharacter());
    EXPECT_EQ(place->PlaceTag().Depth(), 1);
    EXPECT_EQ(place->Owner(), &movie);
}

// The 65535th character takes ID 65535; one more is refused, and the
// movie stays as it was.
TEST(FlashMovie, CharacterIDsEndAt65535) {
    TFlashMovie movie(0, 0, 40, 30, 12, false);
    TFlashShape* last = nullptr;
    // IDs run from 1, so the last of 65535 shapes gets exactly 65535 and the range is used up.
    for (int i = 0; i < 65535; ++i) last = movie.AddShape();
    EXPECT_EQ(last->GetCharacterID(), 65535);
    // Both kinds of character are refused once the range is used up, and the checks below show
    // nothing was appended to any list.
    EXPECT_THROW(movie.AddShape(), EFlashError);
    EXPECT_THROW(movie.AddImageFromBMP(SmallPicture()), EFlashError);
    EXPECT_EQ(movie.ObjectList().size(), 65535u);
    EXPECT_EQ(movie.ShapeList().Count(), 65535u);
    EXPECT_EQ(movie.ImageList().Count(), 0u);
}

TEST(FlashMovie, ShowFrameCounts) {
    // count is passed to ShowFrame and tags is how many ShowFrame tags it adds: 0 still adds one,
    // 5 adds five.
    struct Case {
        int count;
        size_t tags;
    } cases[] = {{0, 1}, {1, 1}, {5, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        TFlashMovie movie(0, 0, 40, 30, 12, true);
        // One frame is put in place first, so FrameCount is 1 plus the case's tags and
        // CurrentFrame ends one below it, e.g. count 5 gives FrameCount 6 and CurrentFrame 5.
        movie.ShowFrame(1);
        movie.ShowFrame(c.count);
        EXPECT_EQ(movie.FrameCount(), 1 + c.tags);
        EXPECT_EQ(movie.CurrentFrame(), int(c.tags));
        const auto tags = MakeBody(movie);
        // The body is every ShowFrame tag plus the End tag MakeStream appends.
        ASSERT_EQ(tags.size(), 1 + c.tags + 1);
        for (size_t i = 0; i + 1 < tags.size(); ++i) EXPECT_EQ(tags[i].Code, tagShowFrame);
        EXPECT_EQ(tags.back().Code, tagEnd);
    }
}

TEST(FlashMovie, FrameCountAndDepthLimits) {
    TFlashMovie movie(0, 0, 40, 30, 12, true);
    TFlashShape* shape = movie.AddShape();
    // Depths 65536 and -1 are refused for placing and removal, while 65535 is accepted below; a
    // negative frame count is refused as well.
    EXPECT_THROW(movie.PlaceObject(shape, 65536), EFlashError);
    EXPECT_THROW(movie.PlaceObject(shape, -1), EFlashError);
    EXPECT_THROW(movie.RemoveObject(65536, nullptr), EFlashError);
    EXPECT_THROW(movie.ShowFrame(-1), EFlashError);
    EXPECT_EQ(movie.PlaceObject(shape, 65535)->PlaceTag().Depth(), 65535);
    // ShowFrame(65535) brings the frame count to 65535, so one more frame throws without appending
    // a tag, as the size check shows.
    movie.ShowFrame(65535);
    EXPECT_EQ(movie.FrameCount(), 65535);
    const size_t before = movie.ObjectList().size();
    EXPECT_THROW(movie.ShowFrame(1), EFlashError);
    EXPECT_EQ(movie.ObjectList().size(), before);

    // Frame tags added directly are counted when the movie is written.
    movie.AddObject(std::make_unique<TSWFShowFrame>());
    // The directly added ShowFrame tag pushes the recount past 65535, so the write fails.
    EXPECT_THROW(movie.MakeStream(), EFlashError);
}

TEST(FlashMovie, RemoveObjectTags) {
    TFlashMovie movie(0, 0, 40, 30, 12, true);
    movie.AddShape();
    TFlashShape* shape = movie.AddShape();
    // Depth 7 without a shape gives RemoveObject2; depth 3 with the second shape, ID 2, gives
    // RemoveObject.
    movie.RemoveObject(7, nullptr);
    movie.RemoveObject(3, shape);
    const auto tags = MakeBody(movie);
    ASSERT_EQ(TagCodes(tags), (std::vector<uint16_t>{tagDefineShape2, tagDefineShape2, tagRemoveObject2,
                                                     tagRemoveObject, tagEnd}));
    // Values are little-endian 16-bit: RemoveObject2 holds only depth 7, RemoveObject holds
    // character ID 2 and then depth 3.
    EXPECT_EQ(tags[2].Body, (Bytes{7, 0}));
    EXPECT_EQ(tags[3].Body, (Bytes{2, 0, 3, 0}));
}

TEST(FlashMovie, SetTranslate) {
    // pixels picks the movie's units, and tx, ty are the expected translation in twips: (3, 4) in
    // pixels becomes (60, 80) at 20 twips each, in twips it stays (3, 4), and (0, 0) on a fresh
    // placement adds no matrix at all.
    struct Case {
        int32_t x, y;
        bool pixels;
        bool hasMatrix;
        int32_t tx, ty;
    } cases[] = {
        {0, 0, true, false, 0, 0},
        {3, 4, true, true, 60, 80},
        {3, 4, false, true, 3, 4},
        {-2, 0, true, true, -40, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        TFlashMovie movie(0, 0, 40, 30, 12, c.pixels);
        TFlashPlaceObject* place = movie.PlaceObject(movie.AddShape(), 1);
        place->SetTranslate(c.x, c.y);
        const auto tags = MakeBody(movie);
        // Tag 0 is the shape's DefineShape2, so the placement is the second tag.
        ASSERT_EQ(tags[1].Code, tagPlaceObject2);
        TSWFPlaceObject2 read;
        read.SetTagID(tagPlaceObject2);
        // Decoding the written bytes through a fresh tag checks what was encoded, not the
        // placement's in-memory state.
        read.ReadBodyFromBytes(tags[1].Body.data(), tags[1].Body.size());
        EXPECT_EQ(read.HasMatrix(), c.hasMatrix);
        EXPECT_EQ(read.Depth(), 1);
        EXPECT_EQ(read.CharacterID(), 1);
        if (c.hasMatrix) {
            ASSERT_NE(read.Matrix(), nullptr);
            EXPECT_EQ(read.Matrix()->TranslateX(), c.tx);
            EXPECT_EQ(read.Matrix()->TranslateY(), c.ty);
            EXPECT_FALSE(read.Matrix()->HasScale());
            EXPECT_FALSE(read.Matrix()->HasRotate());
        }
    }
    // (0, 0) once a matrix exists is written as a translation of (0, 0).
    TFlashMovie movie(0, 0, 40, 30, 12, true);
    // A null object gives a placement with no character, used here only for its matrix.
    TFlashPlaceObject* place = movie.PlaceObject(nullptr, 2);
    place->SetTranslate(1, 1);
    place->SetTranslate(0, 0);
    EXPECT_TRUE(place->PlaceTag().HasMatrix());
    EXPECT_EQ(place->PlaceTag().Matrix()->TranslateX(), 0);
    EXPECT_FALSE(place->PlaceTag().HasCharacter());
}

TEST(FlashMovie, MakeStreamEndTag) {
    // codes are the expected tag codes of the body; frames is FrameCount after MakeStream, counted
    // from the ShowFrame tags written.
    struct Case {
        const char* name;
        std::function<void(TFlashMovie&)> fill;
        std::vector<uint16_t> codes;
        uint16_t frames;
    } cases[] = {
        {"empty movie", [](TFlashMovie&) {}, {tagEnd}, 0},
        {"list ending in End", [](TFlashMovie& m) {
             m.ShowFrame(1);
             // An End already last in the list is not doubled.
             m.AddObject(std::make_unique<TSWFEnd>());
         }, {tagShowFrame, tagEnd}, 1},
        {"End inside the list", [](TFlashMovie& m) {
             // An End that is not last stays where it is, and a final End is still appended.
             m.AddObject(std::make_unique<TSWFEnd>());
             m.ShowFrame(1);
         }, {tagEnd, tagShowFrame, tagEnd}, 1},
        // Frames are recounted from the tags, whatever ShowFrame counted.
        {"two placements, three frames added directly", [](TFlashMovie& m) {
             // ShowFrame is never called in this case, yet FrameCount comes out as 3 from the
             // three ShowFrame tags in the list.
             TFlashShape* s = m.AddShape();
             m.PlaceObject(s, 1);
             for (int i = 0; i < 3; ++i) m.AddObject(std::make_unique<TSWFShowFrame>());
             m.PlaceObject(s, 2);
         }, {tagDefineShape2, tagPlaceObject2, tagShowFrame, tagShowFrame, tagShowFrame, tagPlaceObject2, tagEnd}, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TFlashMovie movie(0, 0, 40, 30, 12, true);
        c.fill(movie);
        const auto tags = MakeBody(movie);
        EXPECT_EQ(TagCodes(tags), c.codes);
        EXPECT_EQ(movie.FrameCount(), c.frames);
    }
    TFlashMovie empty(0, 0, 40, 30, 12, true);
    empty.MakeStream();
    // An empty movie's body is only the End tag, whose two-byte header is all zeros.
    EXPECT_EQ(empty.BodyStream().Bytes(), (Bytes{0, 0}));
}

// The version is raised to what the objects need, never lowered; the
// placements learn the version reached when they are written.
TEST(FlashMovie, MakeStreamVersion) {
    // start is set before filling, and version is what MakeStream must leave: the larger of start
    // and what the objects and protection need.
    struct Case {
        const char* name;
        uint8_t start;
        std::function<void(TFlashMovie&)> fill;
        uint8_t version;
    } cases[] = {
        {"converter's movie stays 6", 6, ConvertersMovie, 6},
        {"lossless image needs 2", 1, [](TFlashMovie& m) { m.AddImageFromBMP(SmallPicture()); }, 2},
        {"placement needs 3", 1, [](TFlashMovie& m) { m.PlaceObject(nullptr, 1); }, 3},
        {"shape with alpha needs 3", 2, [](TFlashMovie& m) { m.AddShape()->SetHasAlpha(true); }, 3},
        {"protect with password needs 5", 1, [](TFlashMovie& m) {
             m.SetProtect(true);
             m.SetPassword("secret");
         }, 5},
        {"protect without password needs 2", 1, [](TFlashMovie& m) { m.SetProtect(true); }, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TFlashMovie movie(0, 0, 40, 30, 12, true);
        // Setting the version before filling means the objects and protection can only raise it.
        movie.SetVersion(c.start);
        c.fill(movie);
        movie.MakeStream();
        EXPECT_EQ(movie.Version(), c.version);
    }
}

// Protect comes before every other tag; with a password its body is 31 bytes and version 1 is
// raised to 5.
TEST(FlashMovie, ProtectTagComesFirst) {
    TFlashMovie movie(0, 0, 40, 30, 12, true);
    movie.SetVersion(1);
    movie.SetProtect(true);
    movie.SetPassword("pw");
    movie.ShowFrame(1);
    const auto tags = MakeBody(movie);
    ASSERT_EQ(TagCodes(tags), (std::vector<uint16_t>{tagProtect, tagShowFrame, tagEnd}));
    EXPECT_EQ(tags[0].Body.size(), 31u);
    EXPECT_EQ(movie.Version(), 5);
}

// A password cleared after a write leaves a Protect tag without a hash;
// the old hash is not written again.
TEST(FlashMovie, ClearedPasswordDropsHash) {
    TFlashMovie movie(0, 0, 40, 30, 12, true);
    movie.SetProtect(true);
    movie.SetPassword("secret");
    movie.ShowFrame(1);
    auto tags = MakeBody(movie);
    ASSERT_EQ(TagCodes(tags), (std::vector<uint16_t>{tagProtect, tagShowFrame, tagEnd}));
    ASSERT_EQ(tags[0].Body.size(), 31u);

    // Clearing the password after a write makes the next write drop the hash, leaving an empty
    // Protect body, and a further write repeats those bytes exactly.
    movie.SetPassword("");
    tags = MakeBody(movie);
    ASSERT_EQ(TagCodes(tags), (std::vector<uint16_t>{tagProtect, tagShowFrame, tagEnd}));
    EXPECT_TRUE(tags[0].Body.empty());
    const Bytes cleared = movie.BodyStream().Bytes();
    movie.MakeStream();
    EXPECT_EQ(movie.BodyStream().Bytes(), cleared);

    movie.SetPassword("secret");  // set again: a hash again
    tags = MakeBody(movie);
    EXPECT_EQ(tags[0].Body.size(), 31u);
}

// Version 4 is left as set, since a placement needs only 3, and the placement is told that 4 when
// the movie writes.
TEST(FlashMovie, PlacementLearnsVersionReached) {
    TFlashMovie movie(0, 0, 40, 30, 12, true);
    movie.SetVersion(4);
    TFlashPlaceObject* place = movie.PlaceObject(nullptr, 1);
    movie.MakeStream();
    EXPECT_EQ(place->PlaceTag().SWFVersion(), 4);
}

TEST(FlashMovie, MakeStreamTwiceGivesSameBody) {
    // Runs with and without protection; with it, two writes must still match byte for byte, so the
    // hash is not remade and frames are not counted twice.
    for (bool protect : {false, true}) {
        TFlashMovie movie(0, 0, 40, 30, 12, true);
        movie.SetProtect(protect);
        movie.SetPassword("secret");  // hashed with a random salt, made once
        TFlashImage* image = movie.AddImageFromBMP(SmallPicture());
        TFlashShape* shape = movie.AddRectangle(0, 0, 2, 2);
        shape->SetImageFill(*image, 1);
        movie.PlaceObject(shape, 1)->SetTranslate(1, 1);
        movie.ShowFrame(3);
        movie.MakeStream();
        const Bytes first = movie.BodyStream().Bytes();
        const uint16_t frames = movie.FrameCount();
        movie.MakeStream();
        EXPECT_EQ(movie.BodyStream().Bytes(), first) << "protect " << protect;
        EXPECT_EQ(movie.FrameCount(), frames);
        EXPECT_EQ(frames, 3);
        if (protect) {  // a new password gives a new hash
            movie.SetPassword("other");
            movie.MakeStream();
            EXPECT_NE(movie.BodyStream().Bytes(), first);
        }
    }
}

TEST(FlashMovie, ProgressPerObject) {
    TFlashMovie movie(0, 0, 40, 30, 12, true);
    // ShowFrame(3) makes three objects, and the callback fires once per object at stage 1 with
    // percent rounded: 1/3 gives 33, 2/3 gives 67, 3/3 gives 100.
    movie.ShowFrame(3);
    std::vector<int> seen;
    movie.SetOnProgress([&](TBasedSWFStream& sender, int percent, int stage) {
        EXPECT_EQ(&sender, &movie);
        EXPECT_EQ(stage, 1);
        seen.push_back(percent);
    });
    movie.MakeStream();
    EXPECT_EQ(seen, (std::vector<int>{33, 67, 100}));
}

// The saved file is the header followed by the body MakeStream wrote.
TEST(FlashMovie, SaveToFileWritesHeaderAndBody) {
    TScratchDir dir;
    TFlashMovie movie(0, 0, 40, 30, 12, true);
    movie.SetVersion(6);
    movie.PlaceObject(movie.AddRectangle(0, 0, 4, 4), 1);
    movie.ShowFrame(2);
    movie.MakeStream();
    movie.SaveToFile(dir.Path("m.swf"));
    const Bytes file = LoadBytes(dir.Path("m.swf"));
    ASSERT_GT(file.size(), size_t(movie.HeaderSize()));
    // An uncompressed SWF starts with the signature FWS, followed by the version byte, here 6.
    EXPECT_EQ(std::string(file.begin(), file.begin() + 3), "FWS");
    EXPECT_EQ(file[3], 6);
    // The frame count is the header's last 16 bits, little-endian, so its low byte 2 sits two
    // bytes before the body.
    EXPECT_EQ(file[size_t(movie.HeaderSize()) - 2], 2);  // frame count
    EXPECT_EQ(Bytes(file.begin() + movie.HeaderSize(), file.end()), movie.BodyStream().Bytes());
    // Splitting from HeaderSize reads the tags straight out of the saved file.
    EXPECT_EQ(TagCodes(SplitTags(file, size_t(movie.HeaderSize()))),
              (std::vector<uint16_t>{tagDefineShape2, tagPlaceObject2, tagShowFrame, tagShowFrame, tagEnd}));
}

// StreamTo writes the file SaveToStream writes after MakeStream (header
// settled before the body: version, frame count, length), without filling
// BodyStream, also after other bytes in the destination. Compressed, the
// bitmap tags are stored in the zlib stream, not deflated again: the same
// file once inflated.
TEST(FlashMovie, StreamToWritesTheSavedFile) {
    // Each case runs both uncompressed and compressed; start lets the MakeStream path begin from
    // the same version StreamTo began from.
    struct Case {
        const char* name;
        uint8_t start;
        std::function<void(TFlashMovie&)> fill;
    } cases[] = {
        {"empty", 6, [](TFlashMovie&) {}},
        {"converter's movie", 6, ConvertersMovie},
        {"placement raises the version", 1, [](TFlashMovie& m) {
             m.PlaceObject(nullptr, 1);
             m.ShowFrame(1);
         }},
        {"protect with password", 1, [](TFlashMovie& m) {
             m.SetProtect(true);
             m.SetPassword("secret");
             m.ShowFrame(3);
         }},
    };
    for (const auto& c : cases)
        for (bool compressed : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (compressed ? ", compressed" : ""));
            TFlashMovie movie(0, 0, 40, 30, 12, true);
            movie.SetVersion(c.start);
            movie.SetCompressed(compressed);
            c.fill(movie);
            TMemoryStream streamed;
            // Three bytes already in the destination show that StreamTo writes from the current
            // position and leaves Position at the end.
            const Bytes before = {1, 2, 3};
            streamed.WriteBuffer(before.data(), before.size());
            movie.StreamTo(streamed);
            // StreamTo leaves BodyStream empty; length, frames and version are kept to compare
            // with the MakeStream path.
            EXPECT_EQ(movie.BodyStream().Size(), 0);
            const uint32_t length = movie.FileLength();
            const uint16_t frames = movie.FrameCount();
            const uint8_t version = movie.Version();

            movie.SetVersion(c.start);  // as the movie was before writing
            movie.MakeStream();
            TMemoryStream saved;
            movie.SaveToStream(saved);
            Bytes expected = before;
            const Bytes file = saved.Bytes();
            expected.insert(expected.end(), file.begin(), file.end());
            const Bytes written = streamed.Bytes();
            EXPECT_EQ(streamed.Position(), int64_t(written.size()));
            if (compressed) {
                // Compressed, only the three prefix bytes and the first eight file bytes are
                // stored raw, so those are compared directly and the rest is compared after
                // inflating from that offset.
                const size_t header = before.size() + 8;
                ASSERT_GT(written.size(), header);
                EXPECT_EQ(Bytes(written.begin(), written.begin() + ptrdiff_t(header)),
                          Bytes(expected.begin(), expected.begin() + ptrdiff_t(header)));
                EXPECT_EQ(Inflate(written, header), Inflate(expected, header));
            } else {
                EXPECT_EQ(written, expected);
            }
            EXPECT_EQ(length, movie.FileLength());
            EXPECT_EQ(frames, movie.FrameCount());
            EXPECT_EQ(version, movie.Version());
        }
}

// A shape made without an owner becomes the movie's when added: the movie
// holds it, coordinates given afterwards take the movie's units, and a
// bitmap fill still puts a later bitmap before the shape. Coordinates given
// before were taken in twips and stay so. A shape with an owner keeps it.
TEST(FlashMovie, AddShapeAdoptsAShapeWithoutOwner) {
    TFlashMovie movie(0, 0, 40, 30, 12, true);
    auto loose = std::make_unique<TFlashShape>();
    // The shape has no owner yet, so these coordinates are taken as twips.
    loose->SetBounds(1, 2, 3, 4);
    TFlashShape* shape = movie.AddShape(std::move(loose));
    EXPECT_EQ(shape->Owner(), &movie);
    EXPECT_EQ(shape->Bounds().XMax(), 3);  // given in twips before
    // Now owned by a pixel movie, the same call scales by 20, so 1 becomes 20 and 4 becomes 80.
    shape->SetBounds(1, 2, 3, 4);
    EXPECT_EQ(shape->Bounds().XMin(), 20);
    EXPECT_EQ(shape->Bounds().YMax(), 80);
    TFlashImage* image = movie.AddImageFromBMP(SmallPicture());
    shape->SetImageFill(*image, 1);
    // The image was added after the shape, so SetImageFill moves it in front.
    EXPECT_LT(movie.IndexOf(image), movie.IndexOf(shape));

    TFlashMovie other(0, 0, 40, 30, 12, false);
    TFlashShape* kept = movie.AddShape(std::make_unique<TFlashShape>(&other));
    EXPECT_EQ(kept->Owner(), &other);
}

// Assign copies the ID and takes the source's owner only when it has none.
TEST(FlashMovie, AssignTakesIDAndOwner) {
    TFlashMovie movie(0, 0, 40, 30, 12, true);
    // AddRectangle gives a shape with records and bounds, so the copy's record count and bounds
    // can be compared with it.
    TFlashShape* source = movie.AddRectangle(1, 2, 3, 4);
    TFlashShape copy;
    copy.Assign(*source);
    EXPECT_EQ(copy.Owner(), &movie);
    EXPECT_EQ(copy.GetCharacterID(), source->GetCharacterID());
    EXPECT_EQ(copy.ShapeTag().ShapeID(), source->GetCharacterID());
    EXPECT_EQ(copy.ShapeTag().Records().size(), source->ShapeTag().Records().size());
    EXPECT_EQ(copy.Bounds().GetRec(), source->Bounds().GetRec());

    TFlashMovie other(0, 0, 40, 30, 12, false);
    TFlashShape owned(&other);
    owned.Assign(*source);
    EXPECT_EQ(owned.Owner(), &other);
    // Assigning from a placement rather than a shape throws.
    EXPECT_THROW(owned.Assign(*movie.PlaceObject(nullptr, 1)), Exception);
}
