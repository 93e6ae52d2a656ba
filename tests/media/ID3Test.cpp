#include <gtest/gtest.h>

#include "media/ID3v1.h"
#include "media/ID3v2.h"
#include "SoundFixture.h"

using namespace qv;
using qv::test::Bytes;
using qv::test::Cat;
using qv::test::ID3v1Tag;
using qv::test::ID3v2Tag;

TEST(ID3v1, Fields) {
    struct Case {
        const char* name;
        Bytes tag;
        uint8_t version;
        std::string title, artist, album, year, comment;
        uint8_t track, genre;
    };
    Bytes blankTrack = ID3v1Tag("T", "A", "B", "2001", "x", 5, 2);
    blankTrack[125] = ' ';
    Bytes noTrack = ID3v1Tag("T", "A", "B", "2001", "x", -1, 2);
    Bytes zeroTrack = ID3v1Tag("T", "A", "B", "2001", "x", 0, 2);
    Bytes padded = ID3v1Tag("Title  \t", "Artist", "", "99", "", -1, 255);
    Bytes nulInside = ID3v1Tag("Ab", "", "", "", "", -1, 0);
    nulInside[6] = 'z';  // after the 0 that ends "Ab"
    const Case cases[] = {
        {"ID3v1.1 track 7", ID3v1Tag("Title", "Artist", "Album", "2004", std::string(28, 'c'), 7, 17), 2,
         "Title", "Artist", "Album", "2004", std::string(28, 'c'), 7, 17},
        {"ID3v1.0, 30-character comment", ID3v1Tag("Title", "Artist", "Album", "2004", std::string(30, 'd'), -1, 0), 1,
         "Title", "Artist", "Album", "2004", std::string(30, 'd'), 0, 0},
        {"blank before the track byte", blankTrack, 2, "T", "A", "B", "2001", "x", 5, 2},
        {"no track byte", noTrack, 1, "T", "A", "B", "2001", "x", 0, 2},
        {"track byte 0 is version 1.0", zeroTrack, 1, "T", "A", "B", "2001", "x", 0, 2},
        {"trailing blanks and controls removed", padded, 1, "Title", "Artist", "", "99", "", 0, 255},
        {"text ends at its 0 byte", nulInside, 1, "Ab", "", "", "", "", 0, 0},
    };
    for (const Case& c : cases) {
        const Bytes file = Cat(Bytes(300, 0x11), c.tag);
        TID3v1 t;
        EXPECT_TRUE(t.ReadFromBytes(file.data(), file.size())) << c.name;
        EXPECT_TRUE(t.Exists()) << c.name;
        EXPECT_EQ(t.VersionID(), c.version) << c.name;
        EXPECT_EQ(t.Title(), c.title) << c.name;
        EXPECT_EQ(t.Artist(), c.artist) << c.name;
        EXPECT_EQ(t.Album(), c.album) << c.name;
        EXPECT_EQ(t.Year(), c.year) << c.name;
        EXPECT_EQ(t.Comment(), c.comment) << c.name;
        EXPECT_EQ(t.Track(), c.track) << c.name;
        EXPECT_EQ(t.GenreID(), c.genre) << c.name;
    }
}

TEST(ID3v1, NoTagOrTooShort) {
    TID3v1 t;
    const Bytes plain(200, 0x41);
    EXPECT_TRUE(t.ReadFromBytes(plain.data(), plain.size()));
    EXPECT_FALSE(t.Exists());
    EXPECT_EQ(t.VersionID(), 1);
    EXPECT_EQ(t.GenreID(), 255);
    // A tag read before is reset by the next read.
    const Bytes tagged = ID3v1Tag("T", "", "", "", "", 3, 1);
    EXPECT_TRUE(t.ReadFromBytes(tagged.data(), tagged.size()));
    EXPECT_TRUE(t.Exists());
    const Bytes tiny(127, 0);
    EXPECT_FALSE(t.ReadFromBytes(tiny.data(), tiny.size()));
    EXPECT_FALSE(t.Exists());
    EXPECT_EQ(t.Title(), "");
    EXPECT_EQ(t.GenreID(), 255);
}

TEST(ID3v2, TextHelpers) {
    const uint8_t size[4] = {0x00, 0x00, 0x02, 0x01};
    EXPECT_EQ(SynchsafeToInt(size), 257u);
    const uint8_t max[4] = {0x7F, 0x7F, 0x7F, 0x7F};
    EXPECT_EQ(SynchsafeToInt(max), (1u << 28) - 1);
    struct Track {
        const char* text;
        uint32_t value;
    };
    for (const Track& t : {Track{"3/12", 3}, Track{"7", 7}, 
                           Track{"x/2", 0}, Track{"", 0}, Track{" 4 /9", 4}, Track{"1234567890", 0}})
        EXPECT_EQ(ID3TrackNumber(t.text), t.value) << t.text;
    EXPECT_EQ(ID3TrackNumber(std::string("\0" "10", 3)), 10u);
    EXPECT_EQ(ID3GenreText("(17)Rock"), "Rock");
    EXPECT_EQ(ID3GenreText("(17)"), "");
    EXPECT_EQ(ID3GenreText(" Jazz "), "Jazz");
    EXPECT_EQ(ID3GenreText("(1)(2)Pop"), "Pop");
    EXPECT_EQ(ID3Trim(std::string("\0 a b\x01\n", 7)), "a b");
}

TEST(ID3v2, Version3Frames) {
    const Bytes tag = ID3v2Tag(3,
                               {{"TIT2", "Title "},
                                {"TPE1", "Artist"},
                                {"TALB", "Album"},
                                {"TRCK", "3/12"},
                                {"TYER", "2004"},
                                {"TCON", "(17)Rock"},
                                {"XXXX", "ignored"},
                                {"COMM", std::string("eng\0Nice", 8)}},
                               16);
    const Bytes file = Cat(tag, Bytes(100, 0xFF));
    TID3v2 t;
    EXPECT_TRUE(t.ReadFromBytes(file.data(), file.size()));
    EXPECT_TRUE(t.Exists());
    EXPECT_EQ(t.VersionID(), 3);
    EXPECT_EQ(t.Size(), tag.size());
    EXPECT_EQ(t.Title(), "Title");
    EXPECT_EQ(t.Artist(), "Artist");
    EXPECT_EQ(t.Album(), "Album");
    EXPECT_EQ(t.Track(), 3u);
    EXPECT_EQ(t.Year(), "2004");
    EXPECT_EQ(t.Genre(), "Rock");
    EXPECT_EQ(t.Comment(), "Nice");
}

TEST(ID3v2, LongTextCutAt250Bytes) {
    const Bytes tag = ID3v2Tag(3, {{"TIT2", std::string(400, 'x')}, {"TPE1", "After"}});
    TID3v2 t;
    EXPECT_TRUE(t.ReadFromBytes(tag.data(), tag.size()));
    EXPECT_EQ(t.Title(), std::string(249, 'x'));  // 250 bytes with the encoding byte
    EXPECT_EQ(t.Artist(), "After");
}

TEST(ID3v2, OtherVersionsAndSizes) {
    // Frames are read only from version 3 tags.
    const Bytes v4 = ID3v2Tag(4, {{"TIT2", "Four"}});
    TID3v2 t;
    EXPECT_TRUE(t.ReadFromBytes(v4.data(), v4.size()));
    EXPECT_TRUE(t.Exists());
    EXPECT_EQ(t.VersionID(), 4);
    EXPECT_EQ(t.Size(), v4.size());
    EXPECT_EQ(t.Title(), "");
    // A size past the end of the file gives 0, and no frames.
    Bytes cut = ID3v2Tag(3, {{"TIT2", "Cut"}});
    cut.pop_back();
    EXPECT_TRUE(t.ReadFromBytes(cut.data(), cut.size()));
    EXPECT_TRUE(t.Exists());
    EXPECT_EQ(t.Size(), 0u);
    EXPECT_EQ(t.Title(), "");
    // No tag; fewer than 10 bytes.
    const Bytes none(20, 0x20);
    EXPECT_TRUE(t.ReadFromBytes(none.data(), none.size()));
    EXPECT_FALSE(t.Exists());
    EXPECT_EQ(t.Size(), 0u);
    EXPECT_FALSE(t.ReadFromBytes(none.data(), 9));
}

// A frame whose size runs past the tag ends the walk: a huge size cannot
// wrap around into an endless walk, and the frames before it are kept.
TEST(ID3v2, FrameWalkStopsAtTheTagEnd) {
    for (uint32_t frameSize : {0xFFFFFFFFu, 0xFFFFFFF6u, 0x80000000u, 1000u}) {
        Bytes tag = ID3v2Tag(3, {{"TIT2", "Kept"}, {"TPE1", "Lost"}, {"TALB", "Never"}});
        // The TPE1 size field sits after the TIT2 frame (10 + 5 bytes).
        const size_t at = 10 + 10 + 5 + 4;
        for (int i = 0; i < 4; ++i) tag[at + size_t(i)] = uint8_t(frameSize >> (24 - 8 * i));
        const Bytes file = Cat(tag, Bytes(2000, 0));
        TID3v2 t;
        EXPECT_TRUE(t.ReadFromBytes(file.data(), file.size())) << frameSize;
        EXPECT_EQ(t.Title(), "Kept") << frameSize;
        EXPECT_EQ(t.Artist(), "") << frameSize;
        EXPECT_EQ(t.Album(), "") << frameSize;
    }
}
