// Optimize and the frame operations it uses, on small images built in code:
// colour maps ordered by use, transparent borders cropped, repeated pixels
// made transparent, needless blocks and frames removed, progress and the
// painter lock.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "gif/GIFException.h"
#include "gif/GIFExtensions.h"
#include "gif/GIFImage.h"
#include "tests/gif/GIFAnimation.h"
#include "tests/gif/GIFTestSupport.h"

using namespace qv;
using namespace qv::test;

namespace {

// Describes one frame for Build. Aggregate initialisation follows the field order Left, Top,
// Width, Height, Pixels, Disposal, Delay, Transparent, Local. Pixels are row-major, Width × Height
// indices, and an empty Local leaves the frame on the global map.
struct TFramePlan {
    uint16_t Left, Top, Width, Height;
    std::vector<uint8_t> Pixels;
    int Disposal = -1;  // -1 with Delay 0 and Transparent -1: no control block
    uint16_t Delay = 0;
    int Transparent = -1;
    std::vector<TColor> Local = {};
};

// Creates a frame for Image, fills it from the plan and appends it through AddFrame, which accepts
// only frames created for the same image.
TGIFSubImage* AddTestFrame(TGIFImage& Image, const TFramePlan& s) {
    auto* f = new TGIFSubImage(&Image);
    f->SetLeft(s.Left);
    f->SetTop(s.Top);
    f->SetSize(s.Width, s.Height);
    // SetSize must run first so that the pixel buffer holds Width × Height bytes; a plan with more
    // pixels than that would overrun it.
    std::copy(s.Pixels.begin(), s.Pixels.end(), f->PixelData());
    for (TColor c : s.Local) f->LocalColorMap().AddColor(c);
    // A control block is built only when a disposal, a delay or a transparency is asked for. A
    // plan with a delay but Disposal -1 gets disposal 0 through the max.
    if (s.Disposal >= 0 || s.Delay > 0 || s.Transparent >= 0) {
        auto* g = new TGIFGraphicControlExtension(f);
        f->ExtensionList().Add(g);
        g->SetDisposalMethod(uint8_t(std::max(0, s.Disposal)));
        g->SetDelayTime(s.Delay);
        if (s.Transparent >= 0) {
            g->SetTransparentColorIndex(uint8_t(s.Transparent));
            g->SetTransparentColorFlag(true);
        }
    }
    Image.AddFrame(f);
    return f;
}

void Build(TGIFImage& Image, uint16_t W, uint16_t H, const std::vector<TColor>& Global,
           const std::vector<TFramePlan>& Frames) {
    // Clear comes first so that an image already loaded by TLoaded starts without frames, maps or
    // extensions.
    Image.Clear();
    Image.Header().LogicalScreenWidth = W;
    Image.Header().LogicalScreenHeight = H;
    // Global entries keep their order, so index i of the map is Global[i].
    for (TColor c : Global) Image.GlobalColorMap().AddColor(c);
    for (const TFramePlan& s : Frames) AddTestFrame(Image, s);
}

std::vector<uint8_t> Pixels(const TGIFSubImage* f) {
    // Copies the raw index buffer so that it can be compared with the expected indices.
    return std::vector<uint8_t>(f->PixelData(), f->PixelData() + f->PixelDataSize());
}

std::vector<TColor> Entries(TGIFColorMap& Map) {
    std::vector<TColor> out;
    // Lists the map's entries in index order for comparison.
    for (int i = 0; i < Map.Count(); ++i) out.push_back(Map.Entry(i));
    return out;
}

const TColor R = RGBColor(255, 0, 0), G = RGBColor(0, 255, 0), B = RGBColor(0, 0, 255),
             Y = RGBColor(255, 255, 0);

// --- PackByUsage -----------------------------------------------------------------

constexpr TColor Grey(uint8_t i) { return RGBColor(i, i, i); }

// A 4 x 2 frame on the global map of grey entries 0..3, with a transparent
// index as the file gives it (it may lie beyond the map).
Bytes FourByTwo(const std::vector<uint32_t>& Pixels, uint8_t Transparent) {
    Bytes b = Header(4, 2, 2);
    // Packed value 1 sets only the transparency flag: disposal 0, delay 0, with the given index.
    Append(b, GraphicControl(1, 0, Transparent));
    Append(b, Descriptor(0, 0, 4, 2));
    Append(b, ImageData(3, Pixels));
    b.push_back(0x3B);
    return b;
}

// PackByUsage counts how often the frames on the map use each entry, orders the entries by falling
// count and drops unused ones at the end. It renumbers the pixels and the transparent index to
// match. In the first case, counts 1, 2, 5, 0 give the order 2, 1, 0, so pixel 2 becomes 0, 0
// becomes 2, and the transparent 0 becomes 2.
TEST(GIFPackByUsage, Cases) {
    struct TCase {
        const char* Name;
        std::vector<uint32_t> Pixels;
        uint8_t Transparent;
        std::vector<TColor> Map;  // afterwards
        std::vector<uint8_t> Renumbered;
        int NewTransparent;
    };
    const TCase cases[] = {
        // Counts 1, 2, 5, 0: entry 2 first, then 1, 0; entry 3 is dropped.
        {"most used entry first", {2, 2, 1, 2, 0, 2, 1, 2}, 0, {Grey(2), Grey(1), Grey(0)},
         {0, 0, 1, 0, 2, 0, 1, 0}, 2},
        // Counts 5, 2, 1, 0. (With two unused entries the sort exchanges
        // them, and the map is packed.)
        {"already ordered keeps its length", {0, 0, 0, 1, 0, 0, 2, 1}, 1,
         {Grey(0), Grey(1), Grey(2), Grey(3)}, {0, 0, 0, 1, 0, 0, 2, 1}, 1},
        // Index 6 lies beyond the map: it keeps its number, and so does the
        // transparent index 6 (not replaced by 0).
        {"index beyond the map keeps its number", {1, 1, 1, 6, 6, 0, 1, 1}, 6, {Grey(1), Grey(0)},
         {0, 0, 0, 6, 6, 1, 0, 0}, 6},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TLoaded l;
        l.Load(FourByTwo(c.Pixels, c.Transparent));
        // Loading may warn, for example about index 6 lying beyond the map, so the warnings are
        // cleared to check only what packing reports.
        l.Warnings.clear();
        TGIFColorMap& map = l.Image.GlobalColorMap();
        EXPECT_TRUE(map.PackByUsage());
        // Packing sets the map's sort flag.
        EXPECT_TRUE(map.SortFlag());
        EXPECT_EQ(c.Map, Entries(map));
        TGIFSubImage* f = l.Image.SubImages().SubImage(0);
        EXPECT_EQ(c.Renumbered, Pixels(f));
        EXPECT_EQ(c.NewTransparent, f->GraphicControl()->TransparentColorIndex());
        EXPECT_TRUE(f->HasTransparency());
        EXPECT_TRUE(l.Warnings.empty());
    }
}

// Frame 0's local map R, G, B is used only for G, twice, so it packs to G alone and the pixels
// become 0, 0. Frame 1 and the global map stay unchanged.
TEST(GIFPackByUsage, LocalMapAndItsFrameOnly) {
    TLoaded l;
    Build(l.Image, 2, 1, {R, G},
          {{0, 0, 2, 1, {1, 1}, -1, 0, -1, {R, G, B}},  // local map: G used twice
           {0, 0, 2, 1, {1, 0}}});                      // global map, untouched
    TGIFSubImage* f = l.Image.SubImages().SubImage(0);
    EXPECT_TRUE(f->LocalColorMap().PackByUsage());
    EXPECT_EQ((std::vector<TColor>{G}), Entries(f->LocalColorMap()));
    EXPECT_EQ((std::vector<uint8_t>{0, 0}), Pixels(f));
    EXPECT_EQ((std::vector<uint8_t>{1, 0}), Pixels(l.Image.SubImages().SubImage(1)));
    EXPECT_EQ((std::vector<TColor>{R, G}), Entries(l.Image.GlobalColorMap()));
}

TEST(GIFPackByUsage, MapOfOneEntryIsLeftAlone) {
    TLoaded l;
    Build(l.Image, 1, 1, {R}, {{0, 0, 1, 1, {0}}});
    // A single entry cannot be reordered, so PackByUsage returns false and leaves the sort flag
    // clear.
    EXPECT_FALSE(l.Image.GlobalColorMap().PackByUsage());
    EXPECT_FALSE(l.Image.GlobalColorMap().SortFlag());
}

TEST(GIFPackByUsage, GlobalEntryBeyondMapRaises) {
    TGIFImage image;  // no global colour table
    try {
        // An image without a global table has no entry 5, so SetEntry raises GIFException with the
        // expected message.
        image.GlobalColorMap().SetEntry(5, clWhite);
        FAIL() << "no exception";
    } catch (const GIFException& e) {
        EXPECT_EQ(std::string("颜色索引无效"), e.Message());
    }
}

// --- CropTransparentBorders --------------------------------------------------------

TEST(GIFCropTransparentBorders, Cases) {
    // Cropping keeps the smallest rectangle holding every opaque pixel. In the first case the rows
    // are 3 3 3 3, 3 1 2 3 and 3 3 0 3; the opaque pixels sit in columns 1 to 2 and rows 1 to 2,
    // so the frame becomes 2 x 2 at (11, 21) and keeps its inner transparent 3. Opaque corners
    // leave nothing to crop, and a frame without a transparent index is never cropped.
    struct TCase {
        const char* Name;
        std::vector<uint8_t> Pixels;  // 4 x 3 at (10, 20)
        int Transparent;
        TRect Bounds;  // afterwards
        std::vector<uint8_t> Cropped;
    };
    const TCase cases[] = {
        {"border cropped", {3, 3, 3, 3, 3, 1, 2, 3, 3, 3, 0, 3}, 3, {11, 21, 13, 23}, {1, 2, 3, 0}},
        {"nothing to crop", {1, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 2}, 3, {10, 20, 14, 23},
         {1, 3, 3, 3, 3, 3, 3, 3, 3, 3, 3, 2}},
        {"opaque frame untouched", {3, 3, 3, 3, 3, 1, 3, 3, 3, 3, 3, 3}, -1, {10, 20, 14, 23},
         {3, 3, 3, 3, 3, 1, 3, 3, 3, 3, 3, 3}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TLoaded l;
        Build(l.Image, 20, 30, {R, G, B, Y}, {{10, 20, 4, 3, c.Pixels, 0, 0, c.Transparent}});
        TGIFSubImage* f = l.Image.SubImages().SubImage(0);
        f->CropTransparentBorders();
        // Bounds run left, top, right, bottom with right = left + width: the uncropped 4 x 3 frame
        // at (10, 20) gives {10, 20, 14, 23}.
        EXPECT_EQ(c.Bounds, f->FrameBounds());
        EXPECT_EQ(c.Cropped, Pixels(f));
    }
}

TEST(GIFCropTransparentBorders, AllTransparentEmptiesTheFrame) {
    TLoaded l;
    // Every pixel is index 1, which is transparent. Cropping leaves no area, and the control block
    // with its delay of 7 goes too, so no transparency remains.
    Build(l.Image, 4, 4, {R, G}, {{0, 0, 2, 2, {1, 1, 1, 1}, 0, 7, 1}});
    TGIFSubImage* f = l.Image.SubImages().SubImage(0);
    f->CropTransparentBorders();
    EXPECT_TRUE(f->IsEmpty());
    EXPECT_EQ(0, f->ExtensionList().Count());
    EXPECT_EQ(nullptr, f->GraphicControl());
    EXPECT_FALSE(f->HasTransparency());
}

// --- MakeRepeatsTransparent --------------------------------------------------------

TEST(GIFMakeRepeatsTransparent, Cases) {
    // MakeRepeatsTransparent replaces each pixel whose colour equals the previous frame's visible
    // colour at the same screen point. It uses the frame's own transparent index if it has one.
    // Otherwise it borrows another frame's transparent index that this frame never uses, or else
    // appends black to the global map. A full map, or a previous frame disposed to background,
    // leaves the frame unchanged.
    struct TCase {
        const char* Name;
        std::vector<TColor> Global;
        TFramePlan Lender;    // frame 0: may lend its transparent index
        TFramePlan Previous;  // frame 1
        TFramePlan Frame;     // frame 2, made transparent against frame 1
        std::vector<uint8_t> Result;
        int Transparent;  // frame 2's afterwards, -1 none
        int GlobalCount;
    };
    const std::vector<TColor> four{R, G, B, Y};
    // 256 distinct reds fill the map, leaving no room to append the black entry.
    std::vector<TColor> full(256);
    for (int i = 0; i < 256; ++i) full[size_t(i)] = RGBColor(uint8_t(i), 0, 0);
    // In the first case the previous frame shows G, B and the frame has G, R. Only x = 0 repeats,
    // so it takes the new black entry 4 and the map grows to 5 entries. In the last case the
    // previous 1 x 1 frame covers only x = 1, so only that pixel can become 4.
    const TCase cases[] = {
        {"black appended as the transparent entry", four, {0, 0, 1, 1, {0}},
         {0, 0, 2, 1, {1, 2}}, {0, 0, 2, 1, {1, 0}}, {4, 0}, 4, 5},
        // Frame 0's transparent index 3 is one this frame never uses.
        {"unused transparent index of another frame borrowed", four, {0, 0, 1, 1, {3}, 0, 0, 3},
         {0, 0, 2, 1, {1, 2}}, {0, 0, 2, 1, {1, 0}}, {3, 0}, 3, 4},
        // Index 3 is an opaque yellow pixel here: borrowing it would hide it.
        {"used transparent index not borrowed", four, {0, 0, 1, 1, {3}, 0, 0, 3},
         {0, 0, 3, 1, {1, 2, 0}}, {0, 0, 3, 1, {1, 3, 0}}, {4, 3, 4}, 4, 5},
        {"frame with transparency uses its own index", four, {0, 0, 1, 1, {0}},
         {0, 0, 2, 1, {1, 2}}, {0, 0, 2, 1, {2, 2}, 0, 0, 1}, {2, 1}, 1, 4},
        {"transparent pixels beneath are not repeats", four, {0, 0, 1, 1, {0}},
         {0, 0, 2, 1, {1, 2}, 0, 0, 2}, {0, 0, 2, 1, {1, 2}}, {4, 2}, 4, 5},
        {"same colour through another map", four, {0, 0, 1, 1, {0}},
         {0, 0, 2, 1, {0, 1}, 0, 0, -1, {B, Y}}, {0, 0, 2, 1, {2, 2}}, {4, 2}, 4, 5},
        {"full map: unchanged", full, {0, 0, 1, 1, {0}}, {0, 0, 2, 1, {1, 2}},
         {0, 0, 2, 1, {1, 0}}, {1, 0}, -1, 256},
        {"previous restored to background: unchanged", four, {0, 0, 1, 1, {0}},
         {0, 0, 2, 1, {1, 2}, 2}, {0, 0, 2, 1, {1, 0}}, {1, 0}, -1, 4},
        {"only the common rectangle", four, {0, 0, 1, 1, {0}}, {1, 0, 1, 1, {1}},
         {0, 0, 2, 1, {1, 1}}, {1, 4}, 4, 5},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TLoaded l;
        // On a 4 x 1 screen, frame 0 exists only to offer its transparent index to frame 2.
        Build(l.Image, 4, 1, c.Global, {c.Lender, c.Previous, c.Frame});
        TGIFSubImage* frame = l.Image.SubImages().SubImage(2);
        frame->MakeRepeatsTransparent(l.Image.SubImages().SubImage(1));
        EXPECT_EQ(c.Result, Pixels(frame));
        EXPECT_EQ(c.Transparent >= 0, frame->HasTransparency());
        if (c.Transparent >= 0) {
            ASSERT_NE(nullptr, frame->GraphicControl());
            EXPECT_EQ(c.Transparent, frame->GraphicControl()->TransparentColorIndex());
        }
        EXPECT_EQ(c.GlobalCount, l.Image.GlobalColorMap().Count());
        // When the map grew, the appended entry is the black one used for transparency.
        if (c.GlobalCount > int(c.Global.size())) {
            EXPECT_EQ(clBlack, l.Image.GlobalColorMap().Entry(c.GlobalCount - 1));
        }
    }
}

// --- Optimize ------------------------------------------------------------------------

TEST(GIFOptimize, OneFrameLosesLoopCommentAndIneffectiveControl) {
    // 0x21 0xFF with 11 bytes of identifier and a 3-byte sub-block make the NETSCAPE2.0 looping
    // block, so the frame starts with three extensions.
    Bytes b = Header(2, 2);
    Append(b, {0x21, 0xFF, 11});
    // Iterating the std::string copies the 11 identifier bytes without a terminating zero.
    for (char ch : std::string("NETSCAPE2.0")) b.push_back(uint8_t(ch));
    Append(b, {3, 1, 0, 0, 0});
    Append(b, {0x21, 0xFE, 2, 'h', 'i', 0});
    Append(b, GraphicControl(2 << 2, 50, 0));  // disposal 2, delay 0.5 s
    Append(b, SimpleFrame(0, 0, 2, 2));
    b.push_back(0x3B);
    TLoaded l;
    l.Load(b);
    TGIFSubImage* f = l.Image.SubImages().SubImage(0);
    ASSERT_EQ(3, f->ExtensionList().Count());
    l.Image.Optimize(optAll, 0, 0, 8);
    ASSERT_EQ(1, l.Image.SubImages().Count());
    EXPECT_EQ(0, f->ExtensionList().Count());
    EXPECT_EQ(nullptr, f->GraphicControl());
    // Even after its control block is removed, the frame still reports having had one.
    EXPECT_TRUE(f->HadGraphicControl());
}

// Frames on the global map R, G, B, Y of a 4 x 2 screen; each case states
// what Optimize($1F) leaves, and the animation must not change. The map is
// packed first, so its count afterwards is the entries in use plus any
// black entry added.
TEST(GIFOptimize, Cases) {
    // Delays, Disposals and Transparent describe the frames that remain after Optimize, in order,
    // so their sizes give the expected frame count.
    struct TCase {
        const char* Name;
        std::vector<TFramePlan> Frames;
        std::vector<int> Delays;     // of the frames left (-1: no control block)
        std::vector<int> Disposals;  // of the frames left (-1: no control block)
        std::vector<bool> Transparent;
        int GlobalCount;
        bool SameTime = true;  // false: the carried delay is cut at 65535
    };
    // a uses R, G and B; b is all B except one R; yellow is all index 3, which two cases mark
    // transparent to make a blank frame.
    const std::vector<uint8_t> a{0, 1, 1, 2, 0, 1, 1, 2}, b{2, 2, 2, 2, 2, 2, 2, 0},
        yellow{3, 3, 3, 3, 3, 3, 3, 3};
    // In the saturation case, the carried delay 65000 + 1000 = 66000 does not fit the 16-bit field
    // and becomes 65535, so the animation's timing changes and SameTime is false.
    const TCase cases[] = {
        // The second frame becomes transparent (the third lends its black
        // transparent entry), is cropped to nothing and deleted; its delay
        // goes to the first.
        {"repeated frame merged into the one before",
         {{0, 0, 4, 2, a, 0, 10}, {0, 0, 4, 2, a, 0, 20}, {0, 0, 4, 2, b, 0, 5}},
         {30, 5}, {0, 0}, {false, true}, 4},
        {"carried delay saturates",
         {{0, 0, 4, 2, a, 0, 65000}, {0, 0, 4, 2, a, 0, 1000}, {0, 0, 4, 2, b, 0, 5}},
         {65535, 5}, {0, 0}, {false, true}, 4, false},
        {"unused transparent index loses its flag",
         {{0, 0, 4, 2, a, 1, 10}, {0, 0, 4, 2, yellow, 1, 10, 0}},
         {10, 10}, {1, 1}, {false, false}, 4},
        {"disposal 2 before an opaque frame covering it",
         {{1, 0, 2, 2, {0, 1, 1, 0}, 2, 10}, {0, 0, 4, 2, b, 1, 10}},
         {10, 10}, {0, 1}, {false, false}, 3},
        {"disposal 2 before an opaque frame inside it",
         {{0, 0, 4, 2, a, 2, 10}, {1, 0, 2, 2, {1, 1, 1, 1}, 1, 10}},
         {10, 10}, {2, 1}, {false, false}, 3},
        // Restoring what was beneath the covering frame brings the disposed
        // area back.
        {"disposal 2 before a covering frame that restores",
         {{1, 0, 2, 2, {0, 1, 1, 0}, 2, 10}, {0, 0, 4, 2, b, 3, 10}, {0, 0, 1, 1, {0}, 1, 10}},
         {10, 10, 10}, {2, 3, 1}, {false, false, false}, 3},
        {"transparent frame restored to background is kept whole",
         {{0, 0, 4, 2, a, 1, 10}, {0, 0, 4, 2, yellow, 2, 10, 3}, {0, 0, 1, 1, {2}, 1, 10}},
         {10, 10, 10}, {1, 2, 1}, {false, true, false}, 4},
        // A blank frame shows the disposed screen for its time.
        {"blank frame after a disposal 2 frame is kept",
         {{0, 0, 4, 2, a, 2, 10}, {0, 0, 4, 2, yellow, 1, 10, 3}, {0, 0, 4, 2, b, 1, 10}},
         {10, 10, 10}, {2, 1, 1}, {false, true, false}, 4},
        {"blank frame after a frame without delay is kept",
         {{0, 0, 4, 2, a}, {0, 0, 4, 2, yellow, 1, 10, 3}, {0, 0, 4, 2, b, 1, 10}},
         {-1, 10, 10}, {-1, 1, 1}, {false, true, false}, 4},
        {"blank frame without delay is deleted",
         {{0, 0, 4, 2, a, 2, 10}, {0, 0, 4, 2, yellow, 1, 0, 3}, {0, 0, 4, 2, b, 1, 10}},
         {10, 10}, {2, 1}, {false, false}, 4},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TLoaded l;
        Build(l.Image, 4, 2, {R, G, B, Y}, c.Frames);
        const TAnimation before = Compose(l.Image);
        l.Image.Optimize(optAll, 0, 0, 8);
        // The animations are compared only where Optimize keeps the total time.
        if (c.SameTime) {
            EXPECT_EQ(before, Compose(l.Image));
        }
        // ASSERT stops the case before the loop indexes past Delays when a different number of
        // frames remains.
        ASSERT_EQ(c.Delays.size(), size_t(l.Image.SubImages().Count()));
        for (int i = 0; i < l.Image.SubImages().Count(); ++i) {
            TGIFSubImage* f = l.Image.SubImages().SubImage(i);
            TGIFGraphicControlExtension* g = f->GraphicControl();
            EXPECT_EQ(c.Delays[size_t(i)], g ? int(g->DelayTime()) : -1) << "frame " << i;
            EXPECT_EQ(c.Disposals[size_t(i)], g ? int(g->DisposalMethod()) : -1) << "frame " << i;
            EXPECT_EQ(c.Transparent[size_t(i)], f->HasTransparency()) << "frame " << i;
        }
        EXPECT_EQ(c.GlobalCount, l.Image.GlobalColorMap().Count());
    }
}

// A second control block with delay 99 is added after the first. GraphicControl still returns the
// first, and dropping redundant blocks removes the second, leaving delay 10.
TEST(GIFOptimize, FurtherControlBlocksOfAFrameAreDropped) {
    TLoaded l;
    Build(l.Image, 2, 1, {R, G}, {{0, 0, 2, 1, {0, 1}, 1, 10}, {0, 0, 2, 1, {1, 0}, 1, 10}});
    TGIFSubImage* f = l.Image.SubImages().SubImage(1);
    auto* second = new TGIFGraphicControlExtension(f);
    f->ExtensionList().Add(second);
    second->SetDelayTime(99);
    ASSERT_NE(second, f->GraphicControl());
    l.Image.Optimize(optDropRedundant, 0, 0, 8);
    ASSERT_EQ(1, f->ExtensionList().Count());
    EXPECT_EQ(10, f->GraphicControl()->DelayTime());
}

// Two identical frames give Optimize work to report. Each event must show the lock held, start at
// 0 with psStarting, end at 100 with psEnding, and have running percents that never fall.
TEST(GIFOptimize, ProgressAndPainterLock) {
    TLoaded l;
    Build(l.Image, 4, 2, {R, G, B, Y},
          {{0, 0, 4, 2, {0, 1, 1, 2, 0, 1, 1, 2}, 0, 10}, {0, 0, 4, 2, {0, 1, 1, 2, 0, 1, 1, 2}, 0, 10}});
    struct TEvent {
        TProgressStage Stage;
        uint8_t Percent;
        std::string Message;
        bool LockedElsewhere;
    };
    std::vector<TEvent> events;
    l.Image.OnProgress = [&](TPersistent*, TProgressStage stage, uint8_t percent, bool, const TRect&,
                             const std::string& message) {
        bool taken = false;
        // The probe runs on its own thread and is joined before recording, so try_lock shows
        // whether Optimize's thread holds the lock while the handler runs.
        std::thread other([&] {
            taken = l.Image.PaintersLock().try_lock();
            if (taken) l.Image.PaintersLock().unlock();
        });
        other.join();
        events.push_back({stage, percent, message, !taken});
    };
    l.Image.Optimize(optAll, 0, 0, 8);
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(TProgressStage::psStarting, events.front().Stage);
    EXPECT_EQ(0, events.front().Percent);
    EXPECT_EQ(TProgressStage::psEnding, events.back().Stage);
    EXPECT_EQ(100, events.back().Percent);
    uint8_t last = 0;
    for (const TEvent& e : events) {
        EXPECT_EQ(std::string("正在优化..."), e.Message);
        EXPECT_TRUE(e.LockedElsewhere);
        if (e.Stage == TProgressStage::psRunning) {
            EXPECT_GE(e.Percent, last);
            EXPECT_LE(e.Percent, 100);
            last = e.Percent;
        }
    }
}

// Method 9 with optReduceColors alone raises. Before the exception leaves Optimize, progress ends
// with psEnding at 0 and the painters' lock is released, so another thread can take it.
TEST(GIFOptimize, InvalidReductionMethodEndsProgressAndUnlocks) {
    TLoaded l;
    Build(l.Image, 1, 1, {R, G}, {{0, 0, 1, 1, {0}}});
    std::vector<std::pair<TProgressStage, uint8_t>> events;
    l.Image.OnProgress = [&](TPersistent*, TProgressStage stage, uint8_t percent, bool, const TRect&,
                             const std::string&) { events.push_back({stage, percent}); };
    try {
        l.Image.Optimize(optReduceColors, 9, 0, 8);
        FAIL() << "no exception";
    } catch (const GIFException& e) {
        EXPECT_EQ(std::string("Invalid reduction method"), e.Message());
    }
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(TProgressStage::psEnding, events.back().first);
    EXPECT_EQ(0, events.back().second);
    bool taken = false;
    std::thread other([&] {
        taken = l.Image.PaintersLock().try_lock();
        if (taken) l.Image.PaintersLock().unlock();
    });
    other.join();
    EXPECT_TRUE(taken);
    // With the redundancy flag, or another method, nothing is raised.
    EXPECT_NO_THROW(l.Image.Optimize(optReduceColors | optDropRedundant, 9, 0, 8));
    EXPECT_NO_THROW(l.Image.Optimize(optReduceColors, 8, 0, 8));
}

TEST(GIFOptimize, ImageWithoutFramesIsUntouched) {
    TGIFImage image;
    int events = 0;
    image.OnProgress = [&](TPersistent*, TProgressStage, uint8_t, bool, const TRect&, const std::string&) {
        ++events;
    };
    // Without frames, Optimize returns before any progress event, and it does not reject method 9.
    image.Optimize(optAll, 9, 0, 8);
    EXPECT_EQ(0, events);
}

}  // namespace
