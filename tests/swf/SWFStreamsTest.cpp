/*
 * Tests the movie writer: header fields and units, how compression raises the version, and the
 * exact bytes of a small uncompressed file. It also checks that a compressed file inflates to the
 * same body, that the zlib stream survives level changes, the progress percentage, and saving to
 * files. TTestMovie fills the body with ShowFrame tags, optional code-77 filler tags and End; the
 * helpers save a movie to bytes, inflate with zlib's uncompress and read files back. The file
 * tests count directory entries afterwards to show that nothing but the expected files is left
 * beside the target.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

#include <zlib.h>

#include "platform/Exceptions.h"
#include "swf/SWFObject.h"
#include "swf/SWFStreams.h"
#include "swf/ZLibStreams.h"
#include "SWFTestUtil.h"
#include "tests/support/ScratchDir.h"

using namespace qv;
using qv::test::TScratchDir;
using qv::test::Bytes;
namespace fs = std::filesystem;

namespace {

// A movie whose body is `frames` ShowFrame tags (each after an optional
// filler tag of `fill` bytes) and End.
class TTestMovie : public TBasedSWFStream {
public:
    using TBasedSWFStream::TBasedSWFStream;
    // The number of ShowFrame tags, also stored as the frame count.
    uint16_t Frames = 1;
    // The body size of the code-77 tag written before each frame; 0 writes none.
    uint32_t Fill = 0;
    void MakeStream() override {
        // Clearing first lets MakeStream run again on the same movie, as
        // StreamToWritesTheSavedFile does after StreamTo.
        BodyStream().Clear();
        TBitsEngine e(BodyStream());
        // The fixed seed 7 makes the filler, and so the compressed bytes, identical on every run.
        std::mt19937 rng(7);
        for (uint16_t i = 0; i < Frames; ++i) {
            if (Fill > 0) {
                TMemoryStream filler;
                for (uint32_t k = 0; k < Fill; ++k) {
                    // Every third byte is random and the rest follow k truncated to a byte, so
                    // zlib finds some repetition but not all.
                    const uint8_t b = uint8_t(k % 3 == 0 ? rng() : k);  // partly compressible
                    filler.WriteBuffer(&b, 1);
                }
                filler.SetPosition(0);
                // Count 0 copies the whole filler from its start, giving the long header once Fill
                // exceeds 62.
                WriteTagFromStream(BodyStream(), 77, filler, 0);
            }
            TSWFShowFrame().WriteToStream(e);
        }
        TSWFEnd().WriteToStream(e);
        SetFrameCount(Frames);
    }
};

Bytes Saved(TBasedSWFStream& movie) {
    TMemoryStream s;
    movie.SaveToStream(s);
    return s.Bytes();
}

Bytes Inflate(const uint8_t* data, size_t size, size_t expected) {
    // With one spare byte, output longer than expected either fails uncompress or comes back
    // longer, so the comparison catches it.
    Bytes out(expected + 1);
    uLongf outLen = uLongf(out.size());
    // uncompress needs the complete zlib stream, including its checksum, so this also shows the
    // stream was finished.
    EXPECT_EQ(uncompress(out.data(), &outLen, data, uLong(size)), Z_OK);
    out.resize(outLen);
    return out;
}

Bytes FileBytes(const std::string& name) {
    std::ifstream f(name, std::ios::binary);
    // The extra parentheses keep the first argument from being parsed as a function declaration; a
    // file that cannot be opened yields no bytes.
    return Bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

}  // namespace

TEST(SWFStream, ConstructionAndSettings) {
    TTestMovie px(0, 0, 400, 300, 12.0f, true);
    // Pixel units multiply by 20, so 400x300 pixels become 8000x6000.
    EXPECT_EQ(px.FrameRect(), Rect(0, 0, 8000, 6000));
    EXPECT_EQ(px.UnitScale(), 20);
    EXPECT_EQ(px.Version(), 5);
    // The rate is 8.8 fixed point: 12.0 is 0x0C00 and 12.5 is 0x0C80.
    EXPECT_EQ(px.FrameRate(), 0x0C00);
    EXPECT_EQ(px.GetFrameRate(), 12.0f);
    // 8 bytes of signature, version and length, an 8-byte RECT, 2 bytes of rate and 2 of frame
    // count make 20.
    EXPECT_EQ(px.HeaderSize(), 20);
    px.SetPixelUnits(false);  // later coordinates only; the stage stays
    EXPECT_EQ(px.FrameRect(), Rect(0, 0, 8000, 6000));
    EXPECT_EQ(px.UnitScale(), 1);

    TTestMovie tw(0, 0, 8000, 6000, 12.5f, false);
    EXPECT_EQ(tw.FrameRect(), Rect(0, 0, 8000, 6000));
    EXPECT_EQ(tw.FrameRate(), 0x0C80);
    tw.SetPixelUnits(true);
    EXPECT_EQ(tw.FrameRect(), Rect(0, 0, 8000, 6000));
    EXPECT_EQ(tw.UnitScale(), 20);
    EXPECT_TRUE(tw.PixelUnits());

    TTestMovie empty;
    // The empty RECT takes one byte, so 8 + 1 + 2 + 2 = 13.
    EXPECT_EQ(empty.HeaderSize(), 13);
    EXPECT_EQ(empty.Version(), 5);
    EXPECT_EQ(empty.UnitScale(), 1);
}

TEST(SWFStream, VersionFollowsCompression) {
    struct Case {
        bool compressed;
        uint8_t set;
        uint8_t expected;
    };
    const Case cases[] = {{false, 4, 4}, {false, 6, 6}, {true, 5, 6}, {true, 8, 8}};
    // A compressed movie needs at least version 6, so a 5 set after compression still becomes 6,
    // while 8 stays 8.
    for (const Case& c : cases) {
        TTestMovie m;
        m.SetCompressed(c.compressed);
        m.SetVersion(c.set);
        EXPECT_EQ(m.Version(), c.expected);
    }
    TTestMovie m;
    m.SetCompressed(true);  // from 5
    EXPECT_EQ(m.Version(), 6);
}

TEST(SWFStream, PlainFileBytes) {
    TTestMovie m(0, 0, 400, 300, 12.0f, true);
    m.SetVersion(6);
    m.MakeStream();
    const Bytes file = Saved(m);
    // FWS, version 6, length 24 low byte first, the 400x300 RECT from kRectRows, rate 12.0 low
    // byte first, one frame, then ShowFrame and End: 8 + 8 + 2 + 2 + 2 + 2 = 24.
    const Bytes expected = {'F', 'W', 'S', 6, 24, 0, 0, 0,
                            0x70, 0x00, 0x0F, 0xA0, 0x00, 0x00, 0xBB, 0x80,
                            0x00, 0x0C, 0x01, 0x00,
                            0x40, 0x00, 0x00, 0x00};
    EXPECT_EQ(file, expected);
    EXPECT_EQ(m.FileLength(), 24u);
    EXPECT_EQ(m.Signature(), "FWS");

    TMemoryStream first, rest;
    // Part 1 is the first 8 bytes, and part 2 is the next 12, up to the first tag.
    m.WriteHeader(first, 1);
    m.WriteHeader(rest, 2);
    EXPECT_EQ(first.Bytes(), Bytes(expected.begin(), expected.begin() + 8));
    EXPECT_EQ(rest.Bytes(), Bytes(expected.begin() + 8, expected.begin() + 20));
}

TEST(SWFStream, CompressedFileInflatesToThePlainBody) {
    struct Case {
        uint16_t frames;
        uint32_t fill;
    };
    const Case cases[] = {{1, 0}, {40, 9000}};  // tiny, and one of several output blocks
    for (const Case& c : cases) {
        TTestMovie m(0, 0, 400, 300, 12.0f, true);
        m.Frames = c.frames;
        m.Fill = c.fill;
        m.MakeStream();
        const Bytes plain = Saved(m);
        std::vector<std::pair<int, int>> events;
        // The callback is set after the plain save, so only the compressed save's events are
        // recorded.
        m.SetOnProgress([&](TBasedSWFStream& sender, int percent, int stage) {
            EXPECT_EQ(&sender, &m);
            events.emplace_back(percent, stage);
        });
        // Version 5 is set before compression so the file shows it raised to 6.
        m.SetVersion(5);
        m.SetCompressed(true);
        const Bytes packed = Saved(m);
        EXPECT_EQ(m.Signature(), "CWS");
        ASSERT_GT(packed.size(), 8u);
        EXPECT_EQ(Bytes(packed.begin(), packed.begin() + 3), Bytes({'C', 'W', 'S'}));
        EXPECT_EQ(packed[3], 6);
        // The length field keeps the uncompressed file length.
        EXPECT_EQ(Bytes(packed.begin() + 4, packed.begin() + 8), Bytes(plain.begin() + 4, plain.begin() + 8));
        // Everything after byte 8 is one zlib stream holding the rest of the plain file.
        const Bytes body = Inflate(packed.data() + 8, packed.size() - 8, plain.size() - 8);
        EXPECT_EQ(body, Bytes(plain.begin() + 8, plain.end())) << c.frames;
        if (c.fill > 0) {
            // With more than two output blocks, at least two progress events are expected.
            ASSERT_GT(packed.size(), size_t(2 * TZCompressionStream::kBlockSize));
            EXPECT_GE(events.size(), 2u);
        }
        int last = 0;
        for (auto [percent, stage] : events) {
            EXPECT_EQ(stage, 2);
            EXPECT_GE(percent, last);
            EXPECT_LE(percent, 100);
            last = percent;
        }
    }
}

// Levels changed between writes give one zlib stream of everything
// written; stored bytes cost at most a few bytes a block more.
TEST(ZCompressionStream, LevelChangesKeepOneStream) {
    std::mt19937 rng(3);
    auto noise = [&](size_t n) {
        Bytes b(n);
        for (uint8_t& v : b) v = uint8_t(rng());
        return b;
    };
    // One repeated byte deflates well and random bytes do not, so stored blocks sit between
    // deflated ones.
    const Bytes text(150000, 'a');
    const Bytes random = noise(300000);
    struct Piece {
        int Level;  // set before the piece
        const Bytes* Data;
    };
    struct Case {
        const char* Name;
        std::vector<Piece> Pieces;
    };
    // Empty pieces only change the level, with nothing written between the changes.
    const Bytes none;
    const std::vector<Case> cases = {
        {"stored between deflated", {{-1, &text}, {0, &random}, {-1, &text}}},
        {"stored from the start", {{0, &random}}},
        {"level set again, nothing between", {{0, &none}, {0, &none}, {9, &text}, {1, &random}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TMemoryStream out;
        TZCompressionStream z(out);
        Bytes all;
        for (const Piece& p : c.Pieces) {
            // Level -1 is zlib's default and 0 stores without compressing.
            z.SetLevel(p.Level);
            // Empty pieces skip WriteBuffer, so their level changes come back to back.
            if (!p.Data->empty()) z.WriteBuffer(p.Data->data(), int64_t(p.Data->size()));
            all.insert(all.end(), p.Data->begin(), p.Data->end());
        }
        z.Finish();
        // Once Finish has run, further level changes raise EWriteError.
        EXPECT_THROW(z.SetLevel(6), EWriteError);
        const Bytes packed = out.Bytes();
        EXPECT_EQ(Inflate(packed.data(), packed.size(), all.size()), all);
        if (c.Pieces.size() == 1) {
            // Only the one-piece case is checked: 300000 random stored bytes may take at most
            // 300000 + 300 + 64.
            EXPECT_LE(packed.size(), all.size() + all.size() / 1000 + 64);
        }
    }
}

TEST(SWFStream, CompressionPercentIsGuarded) {
    struct Case {
        int64_t bytesIn, bodySize;
        int expected;
    };
    // In these rows 500 of 1022 gives 50 and 25 of 122 gives 25, the share of bodySize less 22;
    // bodySize 22 or 0 gives 100, 23 with nothing in gives 0, and 5000 of 1022 is held at 100.
    const Case cases[] = {{0, 22, 100}, {5, 0, 100}, {0, 23, 0}, {500, 1022, 50},
                          {5000, 1022, 100}, {25, 122, 25}};
    for (const Case& c : cases)
        EXPECT_EQ(CompressionPercent(c.bytesIn, c.bodySize), c.expected) << c.bytesIn << "/" << c.bodySize;
}

TEST(SWFStream, SaveToFileReplacesTheTarget) {
    // TScratchDir gives this test a directory of its own.
    TScratchDir scratch("swf-save");
    const std::string dir = scratch.Dir().string();
    const std::string name = dir + "/movie.swf";
    {
        std::ofstream old(name, std::ios::binary);
        // The old file is longer than the new one, so any leftover tail would show in the
        // comparison.
        old << "an older, longer file that must be replaced entirely";
    }
    TTestMovie m(0, 0, 400, 300, 12.0f, true);
    m.MakeStream();
    m.SaveToFile(name);
    EXPECT_EQ(FileBytes(name), Saved(m));
    // A single entry means no temporary file is left beside the target.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

// By default StreamTo makes the body with MakeStream and copies it: the
// same file as MakeStream then SaveToStream, plain and compressed, also into
// a file that replaces the target.
TEST(SWFStream, StreamToWritesTheSavedFile) {
    TScratchDir scratch("swf-stream");
    for (bool compressed : {false, true}) {
        SCOPED_TRACE(compressed ? "compressed" : "plain");
        TTestMovie m(0, 0, 400, 300, 12.0f, true);
        m.Frames = 40;
        m.Fill = 9000;
        m.SetCompressed(compressed);
        TMemoryStream streamed;
        // StreamTo runs before MakeStream is called here, so it has to build the body itself.
        m.StreamTo(streamed);
        m.MakeStream();
        const Bytes saved = Saved(m);
        EXPECT_EQ(streamed.Bytes(), saved);
        const std::string name = scratch.Dir().string() + "/movie.swf";
        m.StreamToFile(name);
        EXPECT_EQ(FileBytes(name), saved);
    }
    // Both passes wrote the same name, and nothing else is left in the directory.
    EXPECT_EQ(std::distance(fs::directory_iterator(scratch.Dir()), fs::directory_iterator()), 1);
}

// A failed save names the file the caller asked for and the system's
// reason, never the temporary file written beside it.
TEST(SWFStream, FailedSaveNamesTheTarget) {
    TScratchDir scratch("swf-name");
    const std::string dir = scratch.Dir().string();
    // A directory at the target name makes creating the file fail with EISDIR.
    fs::create_directory(dir + "/taken.swf");
    struct Case {
        std::string target;
        int reason;
    } cases[] = {
        {dir + "/missing/movie.swf", ENOENT},
        {dir + "/taken.swf", EISDIR},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target);
        TTestMovie m;
        m.MakeStream();
        try {
            m.SaveToFile(c.target);
            ADD_FAILURE() << "saved";
        } catch (const EFCreateError& e) {
            // The message quotes the requested path, then the system's text for that errno.
            EXPECT_EQ(e.Message(), "Cannot create file \"" + c.target + "\". " + std::strerror(c.reason));
            EXPECT_EQ(e.SystemError(), c.reason);
        }
    }
    // Only taken.swf remains: no temporary file was left and no missing directory was created.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
}

TEST(SWFStream, FailedSaveLeavesTheOldFile) {
    TScratchDir scratch("swf-fail");
    const std::string dir = scratch.Dir().string();
    const std::string name = dir + "/movie.swf";
    {
        std::ofstream old(name, std::ios::binary);
        old << "old";
    }
    TTestMovie m;
    // 1 << 30 is too wide for a RECT field, so writing the header raises EWriteError.
    m.SetFrameRect(Rect(0, 0, 1 << 30, 10));  // too wide for a RECT
    m.MakeStream();
    EXPECT_THROW(m.SaveToFile(name), EWriteError);
    // The old contents survive the failed write unchanged.
    EXPECT_EQ(FileBytes(name), Bytes({'o', 'l', 'd'}));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);

    EXPECT_THROW(m.SaveToFile(dir + "/missing/movie.swf"), EFCreateError);
    // A directory in the target's place is not replaced.
    fs::create_directory(dir + "/taken.swf");
    TTestMovie ok;
    ok.MakeStream();
    EXPECT_THROW(ok.SaveToFile(dir + "/taken.swf"), EFCreateError);
    EXPECT_TRUE(fs::is_directory(dir + "/taken.swf"));
    // Two entries remain: movie.swf and the taken.swf directory.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2);
}
