// Compact movies played by the independent player (Ruffle through the shared
// swfrender tool): at every movie frame where the default movie places a
// picture, the compact movie of the same GIF shows exactly the same pixels
// (channel difference 0). Each movie is played once for all its frames.
// Skipped when the player is not installed.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/GifConverter.h"
#include "tests/support/GifBuilder.h"
#include "tests/support/Player.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/SwfDump.h"
#include "tests/support/TestData.h"

namespace fs = std::filesystem;
using namespace qv;
using namespace qv::test;

namespace {

// Both maps hold eight colours, so every index 0 to 7 that Pattern produces is valid in either
// map; index 6 of kLocal is white, and the many-pictures case uses it as its backdrop.
const std::vector<TColor> kGlobal = {0x000000, 0x0000FF, 0x00FF00, 0xFF0000,
                                     0x00FFFF, 0xFF00FF, 0xFFFF00, 0x808080};
const std::vector<TColor> kLocal = {0x204060, 0x6080A0, 0xA0C0E0, 0x102030,
                                    0x305070, 0x7090B0, 0xFFFFFF, 0x406080};

// A frame of a diagonal colour pattern; with a transparent index, every
// third diagonal shows through.
TGifFramePlan Pattern(uint16_t l, uint16_t t, uint16_t w, uint16_t h, int seed, int transparent = -1,
                      uint8_t disposal = 0) {
    TGifFramePlan f;
    f.Left = l;
    f.Top = t;
    f.Width = w;
    f.Height = h;
    f.Transparent = transparent;
    f.Disposal = disposal;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // For example, x=1, y=1, seed=2 gives (3+5+2)%8 = 2.
            int index = (x * 3 + y * 5 + seed) % 8;
            // This runs after the colour index is chosen. With seed 1, the pixel x=0, y=2 has
            // (0+2+1)%3 = 0, so it takes the transparent index.
            if (transparent >= 0 && (x + y + seed) % 3 == 0) index = transparent;
            f.Pixels.push_back(uint8_t(index));
        }
    return f;
}

// Local and Interlaced take the plan by value and return the changed copy, so they can be nested,
// as in Interlaced(Local(...)).
TGifFramePlan Local(TGifFramePlan f) {
    f.LocalMap = kLocal;
    return f;
}

TGifFramePlan Interlaced(TGifFramePlan f) {
    f.Interlaced = true;
    return f;
}

// A band of 256 colours of its own local map (no white among them).
TGifFramePlan Band(uint16_t top, uint16_t width, int seed, uint8_t disposal) {
    // Pattern gives width×4 pixels; the 256 map entries added here let every byte value serve as
    // an index.
    TGifFramePlan f = Pattern(0, top, width, 4, seed, -1, disposal);
    for (int k = 0; k < 256; ++k) f.LocalMap.push_back(RGBColor(uint8_t(k), uint8_t(seed * 50), uint8_t(255 - k / 2)));
    // 37 is odd, so 256 consecutive pixels get 256 different indices. A 64-wide band has 64×4 =
    // 256 pixels and uses every colour once; the 60-wide band uses 240.
    for (size_t k = 0; k < f.Pixels.size(); ++k) f.Pixels[k] = uint8_t((k * 37 + seed) % 256);
    return f;
}

struct TSynthetic {
    const char* Name;
    TGifPlan Plan;
};

std::vector<TSynthetic> SyntheticCases() {
    std::vector<TSynthetic> cases;
    auto plan = [](uint16_t w, uint16_t h, std::vector<TGifFramePlan> frames) {
        TGifPlan p;
        p.Width = w;
        p.Height = h;
        p.GlobalMap = kGlobal;
        p.Frames = std::move(frames);
        return p;
    };
    // Every frame after the first is disposed to the background, and the last frame repeats the
    // second one exactly.
    cases.push_back({"restore to background",
                     plan(24, 16, {Pattern(0, 0, 24, 16, 0), Pattern(3, 2, 8, 6, 1, 4, 2),
                                   Pattern(10, 4, 9, 7, 2, -1, 2), Pattern(2, 8, 12, 7, 3, 6, 2),
                                   Pattern(3, 2, 8, 6, 1, 4, 2)})});
    cases.push_back({"restore to previous (separate frames by default)",
                     plan(20, 16, {Pattern(0, 0, 20, 16, 0, 7, 1), Pattern(2, 2, 6, 6, 1, 3, 1),
                                   Pattern(8, 4, 7, 6, 2, 5, 3), Pattern(1, 9, 5, 5, 3),
                                   Pattern(9, 5, 6, 6, 4, 2, 3), Pattern(12, 8, 8, 8, 5, 0, 1)})});
    cases.push_back({"transparency, local maps, interlacing, past the screen",
                     plan(24, 16, {Pattern(0, 0, 24, 16, 0, -1, 1), Local(Pattern(10, 4, 9, 7, 2, 3, 1)),
                                   Interlaced(Pattern(2, 8, 12, 7, 3, 6, 0)),
                                   Interlaced(Local(Pattern(18, 10, 10, 9, 6, 4, 1))),
                                   Pattern(0, 0, 24, 16, 5, 2, 1)})});
    cases.push_back({"frame 0 smaller than the screen, repeated pictures",
                     plan(20, 16, {Pattern(4, 3, 8, 6, 0), Pattern(0, 0, 6, 5, 1, 3, 2), Pattern(10, 8, 6, 6, 2, -1, 2),
                                   Pattern(0, 0, 6, 5, 1, 3, 2), Pattern(10, 8, 6, 6, 2, -1, 2), Pattern(12, 2, 4, 4, 3)})});
    // 60 pictures in cells of their own over white (no colour of the
    // pattern), one with transparent pixels, some restored: past 32 objects
    // those showing fewest are drawn again with their own bitmaps.
    std::vector<TGifFramePlan> many = {Local(SolidFrame(0, 0, 160, 100, 6))};
    for (int i = 1; i <= 60; ++i) {
        // 5 and 96 share no factor, so i = 1..60 land in 60 different cells of a 12×8 grid. For
        // i=20, the cell is 100%96 = 4, which places the picture at x=52, y=0. The largest
        // position, x=143, y=84, still fits the 160×100 screen.
        const int cell = i * 5 % 96;
        // Only picture 30 has a transparent index (5), and only multiples of 10 use disposal 2.
        many.push_back(Pattern(uint16_t(cell % 12 * 13), uint16_t(cell / 12 * 12), 12, 10, i, i == 30 ? 5 : -1,
                               uint8_t(i % 10 == 0 ? 2 : 0)));
    }
    cases.push_back({"more pictures than objects on screen", plan(160, 100, many)});
    // The bands alternate between disposal 2 and 1, so local maps of different colours stay on the
    // stage together.
    cases.push_back({"more than 256 colours on the stage",
                     plan(64, 16, {Pattern(0, 0, 64, 16, 0), Band(0, 64, 1, 2), Band(4, 60, 2, 1), Band(8, 64, 3, 2),
                                   Band(0, 64, 4, 1)})});
    return cases;
}

struct TCase {
    std::string Name;
    std::string Gif;
};

class CompactPlayer : public ::testing::Test {
protected:
    void TearDown() override {
        // When the test fails, the scratch directory stays on disk so the movies, renders and logs
        // can be inspected.
        if (HasFailure()) Scratch.Keep();
    }

    // An ASSERT here returns from this helper, so the cases after a failing one are not run.
    void ConvertPlayCompare(const std::vector<TCase>& cases) {
        TGifConverter plain;
        TGifConverterOptions options;
        options.Compact = true;
        TGifConverter compact(options);
        for (size_t k = 0; k < cases.size(); ++k) {
            const TCase& c = cases[k];
            SCOPED_TRACE(c.Name);
            // Each case gets its own numbered subdirectory, so the movies, frame folders and logs
            // of different cases never collide.
            const fs::path dir = Scratch.Dir() / std::to_string(k);
            fs::create_directories(dir);
            const fs::path a = dir / "default.swf", b = dir / "compact.swf";
            ASSERT_TRUE(plain.Convert(c.Gif, a.string())) << plain.LastLoadError();
            ASSERT_TRUE(compact.Convert(c.Gif, b.string())) << compact.LastLoadError();
            const TMovieFile movie = ReadMovie(a.string());
            // The frame count is read from each movie so the two can be checked against each
            // other.
            EXPECT_EQ(ReadMovie(b.string()).FrameCount, movie.FrameCount);
            // Only the frames where the default movie places a picture are rendered. If this list
            // were empty, the comparison would check nothing.
            const std::vector<int> shown = movie.PlacedFrames();
            ASSERT_FALSE(shown.empty());
            std::string list;
            // This builds the comma-separated argument for --frames, such as "1,2,5".
            for (int n : shown) list += (list.empty() ? "" : ",") + std::to_string(n);
            // Each movie is rendered in a single run for all listed frames, into a folder named
            // after its side.
            for (const char* side : {"default", "compact"}) {
                const TPlayerRun run = RunPlayerTool(
                    "render", {(dir / (std::string(side) + ".swf")).string(), (dir / side).string(), "--frames", list},
                    dir / (std::string(side) + ".log"));
                ASSERT_EQ(run.Status, 0) << side << ": " << run.Log;
            }
            // The comparison works folder against folder over the frames both runs rendered; an
            // exit status of 0 means the pixels match.
            const TPlayerRun same =
                RunPlayerTool("compare", {"--batch", (dir / "default").string(), (dir / "compact").string(), "--quiet"},
                              dir / "compare.log");
            EXPECT_EQ(same.Status, 0) << same.Log;
        }
    }

    // The scratch directory is per fixture and named "compact-player"; all the GIFs and outputs of
    // a test go under it.
    TScratchDir Scratch{"compact-player"};
};

TEST_F(CompactPlayer, SyntheticGifsShowWhatTheDefaultMovieShows) {
    QV_REQUIRE_PLAYER();
    std::vector<TCase> cases;
    for (const TSynthetic& s : SyntheticCases()) {
        // cases.size() is read before the push, so it numbers the GIF files 0, 1, 2 and so on.
        const std::string file = (Scratch.Dir() / ("synthetic-" + std::to_string(cases.size()) + ".gif")).string();
        WriteGif(file, s.Plan);
        cases.push_back({s.Name, file});
    }
    ConvertPlayCompare(cases);
}

TEST_F(CompactPlayer, SharedGifsShowWhatTheDefaultMovieShows) {
    QV_REQUIRE_TESTDATA();
    QV_REQUIRE_PLAYER();
    const char* const files[] = {
        "gif/pillow/dispose_bgnd_transparency.gif",
        "gif/pillow/dispose_prev.gif",
        "gif/peterdn-gif-test-suite/gifs/animated_transparent_frame_norestore_loop.gif",
        "gif/peterdn-gif-test-suite/gifs/animated_loop_interlaced.gif",
        "gif/pillow/first_frame_transparency.gif",
        "gif/wuffs/animated-red-blue.gif",
    };
    std::vector<TCase> cases;
    // The case is named by its relative path, and TestDataPath resolves it to the shared copy.
    for (const char* file : files) cases.push_back({file, TestDataPath(file)});
    ConvertPlayCompare(cases);
}

}  // namespace
