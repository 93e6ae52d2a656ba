#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <zlib.h>

#include "app/BatchCli.h"
#include "app/CommandLine.h"
#include "app/GifConverter.h"
#include "platform/Stream.h"
#include "swf/SWFObject.h"
#include "swf/SWFTools.h"
#include "tests/support/GifBuilder.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/SwfDump.h"

namespace fs = std::filesystem;
using namespace qv;
using namespace qv::test;

namespace {

const std::vector<TColor> kMap = {clBlack, clWhite, 0x0000FF, 0x00FF00, 0xFF0000};

uint16_t Word(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }

TGifFramePlan Frame(uint16_t l, uint16_t t, uint16_t w, uint16_t h, uint8_t index, uint16_t delay = 10,
                    uint8_t disposal = 0) {
    TGifFramePlan f = SolidFrame(l, t, w, h, index);
    f.Delay = delay;
    f.Disposal = disposal;
    return f;
}

class GifConverterTest : public ::testing::Test {
protected:
    void SetUp() override {
        Dir = Scratch.Dir();
        fs::create_directories(Dir);
    }

    TMovieFile Convert(const TGifPlan& plan, TGifConverterOptions options = {}) {
        const std::string gif = (Dir / "in.gif").string(), swf = (Dir / "in.swf").string();
        WriteGif(gif, plan);
        TGifConverter converter(options);
        EXPECT_TRUE(converter.Convert(gif, swf)) << converter.LastLoadError();
        // The temporary pictures are gone after each file.
        EXPECT_TRUE(fs::is_empty(converter.TempFolder().Path()));
        return ReadMovie(swf);
    }

    TScratchDir Scratch{"conv"};
    fs::path Dir;
};

}  // namespace

TEST_F(GifConverterTest, OneFrameMovie) {
    TGifPlan plan;
    plan.Width = 40;
    plan.Height = 30;
    plan.GlobalMap = kMap;
    plan.Frames = {Frame(0, 0, 40, 30, 2, 100)};
    TMovieFile m = Convert(plan);
    EXPECT_EQ(m.Signature, "FWS");
    EXPECT_EQ(m.Version, 6);
    EXPECT_EQ(m.Rate, 0x0C00);
    EXPECT_EQ(m.Frame.XMax, 800);
    EXPECT_EQ(m.Frame.YMax, 600);
    EXPECT_EQ(m.FrameCount, 10);
    // DefineBitsLossless (ID 1), DefineShape2 (ID 2), PlaceObject2 at depth 0.
    EXPECT_EQ(m.Codes(), "20 22 26 1x10 0 ");
    EXPECT_EQ(Word(m.Tags[0].Body, 0), 1);
    EXPECT_EQ(m.Tags[0].Body[2], 5);  // 24-bit format
    EXPECT_EQ(Word(m.Tags[1].Body, 0), 2);
    EXPECT_EQ(m.Tags[2].Body, (std::vector<uint8_t>{0x02, 0, 0, 2, 0}));
}

TEST_F(GifConverterTest, TimingAndIdsPerShownFrame) {
    struct Case {
        const char* name;
        std::vector<TGifFramePlan> frames;
        std::string codes;
    };
    TGifFramePlan noControl = Frame(0, 0, 4, 4, 3);
    noControl.Control = false;
    TGifFramePlan noControl2 = Frame(0, 0, 4, 4, 4);
    noControl2.Control = false;
    const Case cases[] = {
        {"delays 100 / 0 / 4", {Frame(0, 0, 4, 4, 2, 100), Frame(0, 0, 4, 4, 3, 0), Frame(0, 0, 4, 4, 4, 4)},
         "20 22 26 1x10 20 22 26 1x1 20 22 26 1x1 0 "},
        {"frames without control block show for 10", {noControl, noControl2}, "20 22 26 1x10 20 22 26 1x10 0 "},
        {"delay 15 and 25 round to 2", {Frame(0, 0, 4, 4, 2, 15), Frame(0, 0, 4, 4, 3, 25)},
         "20 22 26 1x2 20 22 26 1x2 0 "},
    };
    for (const Case& c : cases) {
        TGifPlan plan;
        plan.Width = plan.Height = 4;
        plan.GlobalMap = kMap;
        plan.Frames = c.frames;
        TMovieFile m = Convert(plan);
        EXPECT_EQ(m.Codes(), c.codes) << c.name;
        // The k-th shown frame defines bitmap 2k-1 and shape 2k, placed at depth i.
        int k = 0;
        for (const TTag& t : m.Tags) {
            if (t.Code == tagDefineBitsLossless) {
                ++k;
                EXPECT_EQ(Word(t.Body, 0), 2 * k - 1) << c.name;
            }
            if (t.Code == tagPlaceObject2) {
                EXPECT_EQ(Word(t.Body, 1), k - 1) << c.name;
            }
        }
    }
}

TEST_F(GifConverterTest, RestoreToPreviousFromTheThirdFramePlacesFramesApart) {
    TGifPlan plan;
    plan.Width = 10;
    plan.Height = 10;
    plan.GlobalMap = kMap;
    plan.Frames = {Frame(0, 0, 10, 10, 1), Frame(2, 3, 4, 4, 2), Frame(5, 5, 2, 2, 3, 10, 3), Frame(1, 1, 3, 3, 4)};
    TMovieFile m = Convert(plan);
    // Frame 2 restores to the previous picture: it is removed before frame 3.
    EXPECT_EQ(m.Codes(), "20 22 26 1x1 20 22 26 1x1 20 22 26 1x1 20 22 5 26 1x1 0 ");
    // RemoveObject names frame 2's shape (ID 6) at depth 2.
    auto remove = std::find_if(m.Tags.begin(), m.Tags.end(), [](const TTag& t) { return t.Code == tagRemoveObject; });
    ASSERT_NE(remove, m.Tags.end());
    EXPECT_EQ(remove->Body, (std::vector<uint8_t>{6, 0, 2, 0}));
    // Frame 1 is placed at its own position: a matrix with translation (40, 60) twips.
    const std::vector<uint8_t>& place1 = m.Tags[6].Body;
    EXPECT_EQ(place1[0], 0x06);  // HasMatrix | HasCharacter
    EXPECT_EQ(Word(place1, 1), 1);
}

// Opaque pixels of one colour in the movie's bitmaps (pixels are A, R, G, B
// after the bitmap header: ID, format, width, height).
int OpaquePixels(const TMovieFile& m, uint8_t r, uint8_t g, uint8_t b) {
    int count = 0;
    for (const TTag& t : m.Tags) {
        if (t.Code != tagDefineBitsLossless && t.Code != tagDefineBitsLossless2) continue;
        uLongf size = uLongf(Word(t.Body, 3)) * Word(t.Body, 5) * 4;
        std::vector<uint8_t> argb(size);
        EXPECT_EQ(uncompress(argb.data(), &size, t.Body.data() + 7, uLong(t.Body.size() - 7)), Z_OK);
        for (size_t k = 0; k + 3 < argb.size(); k += 4)
            if (argb[k] != 0 && argb[k + 1] == r && argb[k + 2] == g && argb[k + 3] == b) ++count;
    }
    return count;
}

int OpaqueBlackPixels(const TMovieFile& m) { return OpaquePixels(m, 0, 0, 0); }

// A frame declared 0 pixels wide or high is widened to the screen when
// loaded; it draws nothing, but its time is still shown.
TEST_F(GifConverterTest, FramesDeclaredWithoutAreaDrawNothingButKeepTheirTime) {
    // Restoring the background of a frame without area clears nothing.
    TGifFramePlan noWidth = Frame(0, 0, 0, 6, 0, 50, 2);
    TGifFramePlan noHeight = Frame(2, 2, 6, 0, 0);
    noHeight.Control = false;  // shown for 10 movie frames
    for (bool separate : {false, true}) {
        SCOPED_TRACE(separate ? "separate frames" : "composite");
        TGifPlan plan;
        plan.Width = 10;
        plan.Height = 10;
        plan.GlobalMap = kMap;  // 0 black, 1 white: no frame draws with them
        plan.Frames = {Frame(0, 0, 10, 10, 2, 100), noWidth, Frame(2, 3, 4, 4, 3, 10, separate ? 3 : 1), noHeight,
                       Frame(5, 5, 3, 3, 4, 20)};
        TMovieFile m = Convert(plan);
        EXPECT_EQ(m.FrameCount, 10 + 5 + 1 + 10 + 2);
        EXPECT_EQ(OpaqueBlackPixels(m), 0);
        EXPECT_EQ(OpaquePixels(m, 0xFF, 0xFF, 0xFF), 0);
        // Nor is a white rectangle put in its place: every shape is a bitmap's.
        auto count = [&m](std::initializer_list<uint16_t> codes) {
            return std::count_if(m.Tags.begin(), m.Tags.end(), [&](const TTag& t) {
                return std::find(codes.begin(), codes.end(), t.Code) != codes.end();
            });
        };
        EXPECT_EQ(count({tagDefineShape2}), count({tagDefineBitsLossless, tagDefineBitsLossless2}));
    }
    // A movie of such a frame alone shows the white stage.
    TGifPlan alone;
    alone.Width = 8;
    alone.Height = 6;
    alone.GlobalMap = kMap;
    alone.Frames = {noWidth};
    TMovieFile m = Convert(alone);
    EXPECT_EQ(m.FrameCount, 5);
    EXPECT_EQ(OpaqueBlackPixels(m), 0);
}

// A frame of transparent pixels only draws nothing in either mode; in the
// separate mode it is a picture whose alpha is 0 throughout (the last frame
// here, kept apart by the restore to previous before it).
TEST_F(GifConverterTest, FullyTransparentFramesStayTransparent) {
    TGifFramePlan clear = Frame(0, 0, 2, 1, 4, 10, 1);
    clear.Transparent = 4;
    for (bool separate : {false, true}) {
        SCOPED_TRACE(separate ? "separate frames" : "composite");
        TGifPlan plan;
        plan.Width = 6;
        plan.Height = 4;
        plan.GlobalMap = kMap;
        plan.Frames = {Frame(0, 0, 6, 4, 1, 10, 1), clear, Frame(3, 2, 2, 2, 2, 10, separate ? 3 : 1), clear};
        TMovieFile m = Convert(plan);
        EXPECT_EQ(OpaqueBlackPixels(m), 0);
        if (separate) {
            EXPECT_EQ(m.Codes(), "20 22 26 1x2 20 22 26 1x1 36 22 5 26 1x1 0 ");
        }
    }
}

// A GIF without any colour table still converts: its pixels are black, as
// browsers show them (the frame bitmap of the GIF engine refuses such a
// frame; the converter does not go through it).
TEST_F(GifConverterTest, NoColourTableConvertsToBlack) {
    TGifPlan plan;
    plan.Width = 5;
    plan.Height = 3;
    plan.Frames = {Frame(0, 0, 5, 3, 1)};
    TMovieFile m = Convert(plan);
    EXPECT_EQ(m.Codes(), "20 22 26 1x1 0 ");
    EXPECT_EQ(OpaqueBlackPixels(m), 5 * 3);
}

TEST_F(GifConverterTest, RestoreToBackgroundInSeparateModeLeavesWhite) {
    TGifPlan plan;
    plan.Width = 10;
    plan.Height = 10;
    plan.GlobalMap = kMap;
    plan.Frames = {Frame(0, 0, 10, 10, 1), Frame(2, 3, 4, 4, 2, 10, 2), Frame(6, 6, 2, 2, 3, 10, 3),
                   Frame(1, 1, 3, 3, 4)};
    TMovieFile m = Convert(plan);
    // Before frame 2: frame 1 (shape 4, depth 1) is taken away and a white
    // rectangle of its size (shape 7) is placed at its depth and position.
    EXPECT_EQ(m.Codes(), "20 22 26 1x1 20 22 26 1x1 20 22 5 22 26 26 1x1 20 22 5 26 1x1 0 ");
    EXPECT_EQ(m.Tags[10].Body, (std::vector<uint8_t>{4, 0, 1, 0}));
    const std::vector<uint8_t>& white = m.Tags[11].Body;
    EXPECT_EQ(Word(white, 0), 7);
    // DefineShape2: ID, bounds 0..80 twips, one fill style: solid (0x00) white.
    const uint8_t* fills = white.data() + 2 + 5;  // the bounds take 5 bytes (Nbits 8)
    EXPECT_EQ(std::vector<uint8_t>(fills, fills + 5), (std::vector<uint8_t>{1, 0x00, 0xFF, 0xFF, 0xFF}));
    const std::vector<uint8_t>& place = m.Tags[12].Body;
    EXPECT_EQ(place[0], 0x06);  // HasMatrix | HasCharacter
    EXPECT_EQ(Word(place, 1), 1);
    EXPECT_EQ(Word(place, 3), 7);
    EXPECT_EQ(Word(m.Tags[13].Body, 1), 2);
}

TEST_F(GifConverterTest, CompressedOutputAndBadInput) {
    TGifPlan plan;
    plan.Width = plan.Height = 2;
    plan.GlobalMap = kMap;
    plan.Frames = {Frame(0, 0, 2, 2, 1)};
    TGifConverterOptions options;
    options.Compressed = true;
    TMovieFile m = Convert(plan, options);
    EXPECT_EQ(m.Signature, "CWS");
    EXPECT_EQ(m.Codes(), "20 22 26 1x1 0 ");

    TGifConverter converter;
    const std::string notGif = (Dir / "not.gif").string();
    { TFileStream f(notGif, TFileMode::fmCreate); f.WriteBuffer("hello", 5); }
    EXPECT_FALSE(converter.Convert(notGif, (Dir / "not.swf").string()));
    EXPECT_FALSE(converter.LastLoadError().empty());
    EXPECT_FALSE(fs::exists(Dir / "not.swf"));
    EXPECT_FALSE(converter.Convert((Dir / "missing.gif").string(), (Dir / "m.swf").string()));
    EXPECT_FALSE(converter.Convert(Dir.string(), (Dir / "d.swf").string()));
}

TEST_F(GifConverterTest, TemporaryFolderIsPrivateAndRemoved) {
    std::string path;
    {
        TGifConverter converter;
        path = converter.TempFolder().Path();
        EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_all);
    }
    EXPECT_FALSE(fs::exists(path));
}

TEST_F(GifConverterTest, CommandLineModeWritesBesideTheFile) {
    TGifPlan plan;
    plan.Width = plan.Height = 2;
    plan.GlobalMap = kMap;
    plan.Frames = {Frame(0, 0, 2, 2, 1)};
    const std::string gif = (Dir / "anim.beta.gif").string();
    WriteGif(gif, plan);
    { TFileStream old((Dir / "anim.beta.swf").string(), TFileMode::fmCreate); old.WriteBuffer("old", 3); }
    std::ostringstream out, err;
    EXPECT_EQ(RunCommandLineConversion(gif, "/nonexistent", out, err), 0) << err.str();
    EXPECT_EQ(out.str(), (Dir / "anim.beta.swf").string() + "\n");
    EXPECT_EQ(ReadMovie((Dir / "anim.beta.swf").string()).Signature, "FWS");  // overwritten

    const std::string bad = (Dir / "bad.gif").string();
    { TFileStream f(bad, TFileMode::fmCreate); f.WriteBuffer("GIF", 3); }
    out.str("");
    EXPECT_EQ(RunCommandLineConversion(bad, "", out, err), 1);
    EXPECT_NE(err.str().find("bad.gif: "), std::string::npos);
    EXPECT_FALSE(fs::exists(Dir / "bad.swf"));
}

TEST_F(GifConverterTest, ParallelJobsWriteTheSameBytesAsOne) {
    std::vector<std::string> files;
    for (int k = 0; k < 4; ++k) {
        TGifPlan plan;
        plan.Width = 6;
        plan.Height = 5;
        plan.GlobalMap = kMap;
        plan.Frames = {Frame(0, 0, 6, 5, uint8_t(k % 5)), Frame(1, 1, 3, 2, uint8_t((k + 1) % 5), 20, 2),
                       Frame(2, 0, 2, 5, uint8_t((k + 2) % 5), 7)};
        files.push_back((Dir / ("f" + std::to_string(k) + ".gif")).string());
        WriteGif(files.back(), plan);
    }
    auto factory = [](const TBatchOptions& batch) {
        TGifConverterOptions options;
        options.Compressed = batch.Compress;
        return std::make_unique<TGifConverter>(options);
    };
    std::map<int, std::vector<std::vector<uint8_t>>> outputs;
    for (int jobs : {1, 2}) {
        const fs::path out = Dir / ("j" + std::to_string(jobs));
        fs::create_directories(out);
        std::vector<std::string> args = {"-q", "-j", std::to_string(jobs), "-o", out.string()};
        args.insert(args.end(), files.begin(), files.end());
        std::ostringstream o, e;
        ASSERT_EQ(BatchMain(args, factory, o, e, false), 0) << e.str();
        for (int k = 0; k < 4; ++k) {
            TMemoryStream m;
            m.LoadFromFile((out / ("f" + std::to_string(k) + ".swf")).string());
            outputs[jobs].push_back(m.Bytes());
        }
    }
    EXPECT_EQ(outputs[1], outputs[2]);
}

TEST_F(GifConverterTest, PictureThreadsDoNotChangeTheBytes) {
    // Both layering modes, enough frames for several to be compressed at once.
    TGifPlan composite;
    composite.Width = 64;
    composite.Height = 48;
    composite.GlobalMap = kMap;
    for (int i = 0; i < 12; ++i)
        composite.Frames.push_back(Frame(uint16_t(i * 4), uint16_t(i * 3), 16, 12, uint8_t(i % 5), 10, 2));
    TGifPlan separate = composite;
    separate.Frames[2].Disposal = 3;  // restore to previous from the third frame on
    for (const TGifPlan* plan : {&composite, &separate})
        for (bool compressed : {false, true}) {
            SCOPED_TRACE(std::string(plan == &composite ? "composite" : "separate") +
                         (compressed ? ", CWS" : ", FWS"));
            const std::string gif = (Dir / "in.gif").string();
            WriteGif(gif, *plan);
            std::map<int, std::vector<uint8_t>> outputs;
            for (int threads : {1, 2, 3}) {
                TGifConverterOptions options;
                options.Compressed = compressed;
                options.Threads = threads;
                TGifConverter converter(options);
                const std::string swf = (Dir / ("t" + std::to_string(threads) + ".swf")).string();
                ASSERT_TRUE(converter.Convert(gif, swf));
                TMemoryStream m;
                m.LoadFromFile(swf);
                outputs[threads] = m.Bytes();
            }
            ASSERT_FALSE(outputs[1].empty());
            EXPECT_EQ(outputs[2], outputs[1]);
            EXPECT_EQ(outputs[3], outputs[1]);
            EXPECT_EQ(ReadMovieBytes(outputs[1]).Codes().substr(0, 9), "20 22 26 ");
        }
}
