/*
 * Builds GIFs in memory from frame plans, loads them into TGIFImage and paints each non-empty
 * frame through TFrameCompositor, turning the bitmaps into rows of letters so whole pictures
 * compare as strings. The compositor either layers frames on a white stage, as a browser shows
 * them, or paints each frame apart with alpha; UseCompositeMode picks which. The last test checks
 * how a frame's delay becomes a count of movie frames.
 */
#include <gtest/gtest.h>

#include "app/FrameCompositor.h"
#include "gif/GIFImage.h"
#include "platform/Stream.h"
#include "tests/support/GifBuilder.h"

using namespace qv;
using namespace qv::test;

namespace {

// TColor keeps red in the low byte, so 0x0000FF is red and 0xFF0000 is blue.
constexpr TColor kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000;
const std::vector<TColor> kMap = {clBlack, clWhite, kRed, kGreen, kBlue};

void Load(TGIFImage& gif, const TGifPlan& plan) {
    std::vector<uint8_t> bytes = BuildGif(plan);
    TBytesStream s(bytes.data(), int64_t(bytes.size()));
    gif.LoadFromStream(s);
}

// The picture as rows of characters: K black, W white, R, G, B, '.' alpha 0.
std::vector<std::string> Rows(const TBitmap& b) {
    std::vector<std::string> rows;
    // 32-bit pictures have four bytes per pixel with alpha in the fourth; other formats have three
    // bytes in blue, green, red order.
    const bool alpha = b.PixelFormat() == TPixelFormat::pf32bit;
    for (int32_t y = 0; y < b.Height(); ++y) {
        std::string row;
        for (int32_t x = 0; x < b.Width(); ++x) {
            const uint8_t* p = b.ScanLine(y) + x * (alpha ? 4 : 3);
            if (alpha && p[3] == 0) { row += '.'; continue; }
            TColor c = RGBColor(p[2], p[1], p[0]);
            row += c == clBlack ? 'K' : c == clWhite ? 'W' : c == kRed ? 'R' : c == kGreen ? 'G' : c == kBlue ? 'B' : '?';
        }
        rows.push_back(row);
    }
    return rows;
}

// Empty sub-images are skipped, so an entry in the result is not always the frame of the same
// index.
std::vector<std::vector<std::string>> PaintAll(TGifPlan plan, bool* composite = nullptr) {
    TGIFImage gif;
    Load(gif, plan);
    TFrameCompositor c(gif, UseCompositeMode(gif));
    if (composite) *composite = c.Composite();
    std::vector<std::vector<std::string>> out;
    for (int i = 0; i < gif.SubImages().Count(); ++i) {
        if (gif.SubImages().SubImage(i)->IsEmpty()) continue;
        TBitmap picture;
        c.Paint(i, picture);
        out.push_back(Rows(picture));
    }
    return out;
}

// A transparent value of -1 means the frame has no transparent index.
TGifFramePlan Frame(uint16_t l, uint16_t t, uint16_t w, uint16_t h, std::vector<uint8_t> px,
                    uint8_t disposal = 0, int transparent = -1) {
    TGifFramePlan f;
    f.Left = l; f.Top = t; f.Width = w; f.Height = h;
    f.Pixels = std::move(px);
    f.Disposal = disposal;
    f.Transparent = transparent;
    return f;
}

}  // namespace

TEST(FrameCompositor, CompositeModeAsABrowserShowsIt) {
    struct Case {
        const char* name;
        std::vector<TGifFramePlan> frames;
        std::vector<std::vector<std::string>> expected;
    };
    // Every case uses a 3 by 1 screen and the five-entry map, so indices 0 to 4 are the only ones
    // inside the map.
    const Case cases[] = {
        {"transparency by index; an opaque white pixel is painted",
         {Frame(0, 0, 3, 1, {2, 2, 2}), Frame(0, 0, 3, 1, {3, 1, 3}, 0, /*transparent*/ 3)},
         {{"RRR"}, {"RWR"}}},
        {"frame 0 smaller than the screen sits on white at its position",
         {Frame(1, 0, 1, 1, {4})},
         {{"WBW"}}},
        {"disposal 2 clears the previous frame's rectangle to white",
         {Frame(0, 0, 2, 1, {2, 2}, 2), Frame(2, 0, 1, 1, {3})},
         {{"RRW"}, {"WWG"}}},
        {"disposal 3 restores the stage as it was before the frame",
         {Frame(0, 0, 3, 1, {2, 2, 2}), Frame(1, 0, 1, 1, {4}, 3), Frame(2, 0, 1, 1, {3})},
         {{"RRR"}, {"RBR"}, {"RRG"}}},
        {"indices past the colour map paint black",
         {Frame(0, 0, 3, 1, {0, 7, 200})},
         {{"KKK"}}},
    };
    for (const Case& c : cases) {
        TGifPlan plan;
        plan.Width = 3;
        plan.Height = 1;
        plan.GlobalMap = kMap;
        plan.Frames = c.frames;
        bool composite = false;
        EXPECT_EQ(PaintAll(plan, &composite), c.expected) << c.name;
        EXPECT_TRUE(composite) << c.name;
    }
}

TEST(FrameCompositor, LocalMapsAndNoGlobalMap) {
    TGifPlan plan;
    plan.Width = 2;
    plan.Height = 1;
    TGifFramePlan f0 = Frame(0, 0, 2, 1, {0, 1});
    f0.LocalMap = {kRed, kBlue};
    TGifFramePlan f1 = Frame(0, 0, 2, 1, {1, 0}, 0, 1);
    f1.LocalMap = {kGreen, clWhite};
    plan.Frames = {f0, f1};
    // In frame 1, index 1 is transparent and keeps frame 0's red, while index 0 takes green from
    // frame 1's own map.
    EXPECT_EQ(PaintAll(plan), (std::vector<std::vector<std::string>>{{"RB"}, {"RG"}}));
}

TEST(FrameCompositor, ZeroScreenTakesFrameZerosExtent) {
    TGifPlan plan;
    plan.GlobalMap = kMap;
    plan.Frames = {Frame(1, 0, 2, 2, {2, 3, 4, 2})};
    TGIFImage gif;
    Load(gif, plan);
    TFrameCompositor c(gif, true);
    // With no screen size the stage spans to frame 0's right and bottom edges: left 1 plus width 2
    // gives 3, top 0 plus height 2 gives 2.
    EXPECT_EQ(c.StageWidth(), 3);
    EXPECT_EQ(c.StageHeight(), 2);
}

TEST(FrameCompositor, SeparateModeKeepsFramesApartWithAlpha) {
    TGifPlan plan;
    plan.Width = 3;
    plan.Height = 2;
    plan.GlobalMap = kMap;
    plan.Frames = {Frame(0, 0, 3, 2, {2, 2, 2, 2, 3, 2}, 0, 3),  // frame 0: transparent shows white
                   Frame(1, 1, 2, 1, {3, 4}, 0, 3),              // transparent index -> alpha 0
                   Frame(0, 0, 1, 1, {1}, 3)};                    // restore to previous at frame 2
    bool composite = true;
    auto pictures = PaintAll(plan, &composite);
    EXPECT_FALSE(composite);
    // Each picture keeps its frame's own size: frame 0 is 3 by 2 with its transparent pixel white,
    // frame 1 is 2 by 1 with its transparent pixel at alpha 0.
    EXPECT_EQ(pictures, (std::vector<std::vector<std::string>>{{"RRR", "RWR"}, {".B"}, {"W"}}));
}

TEST(FrameCompositor, ShowFrameCountFollowsTheDelay) {
    struct Case { bool control; uint16_t delay; int expected; };
    // The expected counts agree with the delay divided by 10 and rounded to the nearest whole
    // number, halves to the even one: 15 gives 2, 25 gives 2, 35 gives 4; a frame without a
    // control block shows for 10.
    const Case cases[] = {{false, 0, 10}, {true, 100, 10}, {true, 0, 0}, {true, 4, 0},
                          {true, 15, 2}, {true, 25, 2}, {true, 35, 4}, {true, 65535, 6554}};
    for (const Case& c : cases) {
        TGifPlan plan;
        plan.Width = plan.Height = 1;
        plan.GlobalMap = kMap;
        TGifFramePlan f = Frame(0, 0, 1, 1, {1});
        f.Control = c.control;
        f.Delay = c.delay;
        plan.Frames = {f};
        TGIFImage gif;
        Load(gif, plan);
        EXPECT_EQ(ShowFrameCount(*gif.SubImages().SubImage(0)), c.expected) << c.delay;
    }
}
