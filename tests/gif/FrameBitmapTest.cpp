// Frame bitmaps: the 8-bit bitmap and transparency mask of a frame, the
// palette lookup, dithering for 8-bit displays, progress reports, cache
// invalidation, ChangeBounds, drawing with MapBounds and tiling, the graphic
// control accessors, and every frame of the shared GIF files.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>
#include <vector>

#include "gif/GIFException.h"
#include "gif/GIFExtensions.h"
#include "gif/GIFImage.h"
#include "platform/Display.h"
#include "tests/gif/GIFTestSupport.h"
#include "tests/support/TestData.h"

using namespace qv;
using namespace qv::test;
namespace fs = std::filesystem;

namespace {

// Four distinct map colours; every channel of Teal differs from the others, so a swapped or
// dropped channel in a lookup shows up as a wrong colour.
constexpr TColor Red = RGBColor(255, 0, 0);
constexpr TColor Green = RGBColor(0, 255, 0);
constexpr TColor Blue = RGBColor(0, 0, 255);
constexpr TColor Teal = RGBColor(10, 20, 30);

// Writes each colour as three bytes, red then green then blue, the order of a GIF colour table; it
// pads nothing, so callers must pass a table whose size is already a power of two.
void AppendTable(Bytes& b, const std::vector<TColor>& colors) {
    for (TColor c : colors) Append(b, {GetRValue(c), GetGValue(c), GetBValue(c)});
}

// log2 of a colour table's size (a power of two from 2 to 256).
int TableBits(size_t n) {
    // Starts at 1 because the smallest table has 2 entries; for 8 entries the loop goes 2 < 8, 4 <
    // 8, then stops at 3. Callers store bits - 1 in the packed byte, so 8 entries become 2 there.
    int bits = 1;
    while ((size_t(1) << bits) < n) ++bits;
    return bits;
}

// Tests build plans positionally as {Left, Top, Width, Height, Local, Pixels, Control,
// Transparent, Delay}, so reordering these fields changes every plan in the file.
struct TFramePlan {
    uint16_t Left = 0, Top = 0, Width = 0, Height = 0;
    std::vector<TColor> Local;  // a power of two entries, or none
    std::vector<uint32_t> Pixels;
    // With -1 no extension is written at all, so the frame has no graphic control and no
    // transparency or delay.
    int Control = -1;  // packed byte of a graphic control extension; -1 none
    uint8_t Transparent = 0;
    uint16_t Delay = 0;
};

// A GIF89a file: screen, global table (a power of two entries, or none),
// frames with 8-bit code size image data.
Bytes MakeGIF(uint16_t w, uint16_t h, const std::vector<TColor>& global, const std::vector<TFramePlan>& frames) {
    // GIF89a signature, needed because the graphic control extensions below are an 89a feature.
    Bytes b{'G', 'I', 'F', '8', '9', 'a'};
    AppendWord(b, w);
    AppendWord(b, h);
    // Packed screen byte: 0x80 flags a global table and the low bits hold TableBits - 1 (4 entries
    // give 0x81); the two zeros are the background index and aspect ratio.
    Append(b, {uint8_t(global.empty() ? 0 : 0x80 | (TableBits(global.size()) - 1)), 0, 0});
    AppendTable(b, global);
    for (const TFramePlan& f : frames) {
        // The extension is written just before its image descriptor so that it applies to this
        // frame and not to the next one.
        if (f.Control >= 0) Append(b, GraphicControl(uint8_t(f.Control), f.Delay, f.Transparent));
        // Local table flag is packed as for the screen: 2 entries give 0x80, no entries give 0 and
        // the frame falls back to the global map.
        Append(b, Descriptor(f.Left, f.Top, f.Width, f.Height,
                             uint8_t(f.Local.empty() ? 0 : 0x80 | (TableBits(f.Local.size()) - 1))));
        AppendTable(b, f.Local);
        // A minimum code size of 8 lets any index up to 255 be written, whatever the size of the
        // table in force.
        Append(b, ImageData(8, f.Pixels));
    }
    // 0x3B is the GIF trailer that ends the stream.
    b.push_back(0x3B);
    return b;
}

// Takes frame i of the loaded image by reference; i must be a valid frame number, as nothing here
// checks it.
TGIFSubImage& Frame(TLoaded& l, int i = 0) { return *l.Image.SubImages().SubImage(i); }

// Mask rows are 1 bit per pixel, most significant bit first: x = 10 reads byte 1, shifted right by
// 7 - 2 = 5.
uint32_t MaskBit(const TBitmap& mask, int32_t x, int32_t y) {
    return (mask.ScanLine(y)[x >> 3] >> (7 - (x & 7))) & 1;
}

// Sets the display depth for one test.
struct TDisplayDepth {
    // Depth in force before the test; the destructor puts it back even when an ASSERT leaves the
    // test early.
    int Old;
    explicit TDisplayDepth(int bits) : Old(DisplayBitsPerPixel()) { SetDisplayBitsPerPixel(bits); }
    ~TDisplayDepth() { SetDisplayBitsPerPixel(Old); }
};

// One OnProgress call as recorded by the handlers below; the rectangle argument is not kept.
struct TProgressRecord {
    TPersistent* Sender;
    TProgressStage Stage;
    int Percent;
    bool Redraw;
    std::string Msg;
};

}  // namespace

// --- the plain bitmap ---------------------------------------------------------

TEST(FrameBitmap, TableFromEffectiveMapIndicesKept) {
    struct Case {
        const char* Name;
        std::vector<TColor> Global, Local, Effective;
    };
    const Case cases[] = {
        {"local map of 4, no global", {}, {Red, Green, Blue, Teal}, {Red, Green, Blue, Teal}},
        {"global map of 2, no local", {Blue, Teal}, {}, {Blue, Teal}},
        {"local map wins over global", {Red, Green, Blue, Teal}, {Teal, Red}, {Teal, Red}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Highest valid index, so the pixels touch both ends of the map: with 4 entries top is 3
        // and the row reads 0, 1, 3, 3, 1, 0.
        const uint32_t top = uint32_t(c.Effective.size() - 1);
        const std::vector<uint32_t> pixels{0, 1, top, top, 1, 0};
        TLoaded l;
        l.Load(MakeGIF(3, 2, c.Global, {{0, 0, 3, 2, c.Local, pixels}}));
        TGIFSubImage& f = Frame(l);
        // FrameBitmapCache only reads the cached pointer, so loading alone must not have built a
        // bitmap.
        EXPECT_EQ(f.FrameBitmapCache(), nullptr);  // reading builds no bitmap

        TBitmap* bmp = f.FrameBitmap();
        ASSERT_NE(bmp, nullptr);
        EXPECT_EQ(f.FrameBitmap(), bmp);  // cached
        EXPECT_EQ(bmp->Width(), 3);
        EXPECT_EQ(bmp->Height(), 2);
        EXPECT_EQ(bmp->PixelFormat(), TPixelFormat::pf8bit);
        ASSERT_NE(bmp->Palette(), nullptr);
        // The palette always has 256 entries, whatever the map size; entries past the map must
        // read black, as the loop below checks.
        EXPECT_EQ(bmp->Palette()->Count(), 256);
        for (int i = 0; i < 256; ++i)
            EXPECT_EQ(bmp->TableColor(i), i < int(c.Effective.size()) ? c.Effective[size_t(i)] : clBlack) << i;
        for (int32_t y = 0; y < 2; ++y)
            for (int32_t x = 0; x < 3; ++x) {
                // The scan line keeps the raw indices, while Canvas().Pixels resolves them through
                // the palette to colours.
                EXPECT_EQ(bmp->ScanLine(y)[x], pixels[size_t(y * 3 + x)]);
                EXPECT_EQ(bmp->Canvas().Pixels(x, y), c.Effective[pixels[size_t(y * 3 + x)]]);
            }
        // The bitmap's own palette is the frame palette from now on.
        EXPECT_EQ(f.FramePalette(), bmp->Palette());
        EXPECT_EQ(f.TransparencyMask(), nullptr);
    }
}

TEST(FrameBitmap, EmptyFrameGivesNil) {
    TGIFImage image;
    std::vector<TProgressRecord> events;
    image.OnProgress = [&](TPersistent* s, TProgressStage st, uint8_t p, bool r, const TRect&, const std::string& m) {
        events.push_back({s, st, p, r, m});
    };
    // A frame with no size at all; adding it to the image makes it reachable through the image's
    // progress handler.
    auto* frame = new TGIFSubImage(&image);
    image.SubImages().Add(frame);
    EXPECT_TRUE(frame->IsEmpty());
    EXPECT_EQ(frame->FrameBitmap(), nullptr);
    EXPECT_FALSE(frame->MaskAvailable());
    // A zero height with a nonzero width still counts as empty.
    frame->SetSize(3, 0);
    EXPECT_EQ(frame->FrameBitmap(), nullptr);
    // No progress events at all: an empty frame returns before any progress is reported.
    EXPECT_TRUE(events.empty());
}

// --- palette lookup -----------------------------------------------------------

TEST(FrameBitmap, PaletteLookupWithoutGlobalMap) {
    // Frame 1 has no colours of its own and there is no global map: it takes
    // frame 0's palette, through the image's palette (not cached in frame 1).
    TLoaded l;
    // Frame 1 has pixels {1, 0}, so through frame 0's map {Green, Teal} it reads Teal then Green.
    l.Load(MakeGIF(2, 1, {}, {{0, 0, 2, 1, {Green, Teal}, {0, 1}}, {0, 0, 2, 1, {}, {1, 0}}}));
    TGIFSubImage& second = Frame(l, 1);
    TBitmap* bmp = second.FrameBitmap();
    ASSERT_NE(bmp, nullptr);
    EXPECT_EQ(bmp->Canvas().Pixels(0, 0), Teal);
    EXPECT_EQ(bmp->Canvas().Pixels(1, 0), Green);
    EXPECT_EQ(second.FramePaletteCache(), nullptr);
    // The image's palette is the one built for frame 0, showing where frame 1's colours came from.
    EXPECT_EQ(l.Image.GetPalette(), Frame(l, 0).FramePalette());

    // Frame 0 itself without colours: its palette would be the image's,
    // which would be frame 0's again.
    TLoaded none;
    none.Load(MakeGIF(2, 1, {}, {{0, 0, 2, 1, {}, {0, 1}}}));
    TGIFSubImage& only = Frame(none);
    // Frame 0 would look up its own palette again through the image, so the lookup must end in
    // this exception and not in endless recursion.
    try {
        only.FrameBitmap();
        ADD_FAILURE() << "no exception";
    } catch (const GIFException& e) {
        EXPECT_EQ(e.Message(), "No global or local color table defined");
    }
    EXPECT_EQ(only.FrameBitmapCache(), nullptr);
    // A second lookup throws the same kind of exception instead of finding the guard still set
    // from the failed first one.
    EXPECT_THROW(none.Image.GetPalette(), GIFException);  // the guard is released again
}

TEST(FrameBitmap, ImagePaletteCachedFromGlobalMap) {
    TLoaded l;
    l.Load(MakeGIF(1, 1, {Red, Blue}, {{0, 0, 1, 1, {}, {1}}}));
    TPalette* p = l.Image.GetPalette();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->Count(), 2);
    EXPECT_EQ(p->Colors(1), Blue);
    // The palette built from the global map is cached on the image and handed out again unchanged
    // by the next call.
    EXPECT_EQ(l.Image.ScreenPaletteCache(), p);
    EXPECT_EQ(l.Image.GetPalette(), p);
    // Changing a global entry drops the cached screen palette, and the next GetPalette rebuilds it
    // from the changed map.
    l.Image.GlobalColorMap().SetEntry(1, Green);  // drops the screen palette
    EXPECT_EQ(l.Image.ScreenPaletteCache(), nullptr);
    EXPECT_EQ(l.Image.GetPalette()->Colors(1), Green);
}

// --- transparency mask --------------------------------------------------------

TEST(FrameBitmap, TransparencyMask) {
    // 17 pixels wide: each mask row takes 4 bytes (16-bit padding gives
    // 4, the bitmap's 32-bit padding 4 as well); 33 wide needs 6 and 8.
    struct Case {
        const char* Name;
        uint16_t Width;
        int Control;
        uint8_t Transparent;
        bool AnyTransparent;
    };
    const Case cases[] = {
        {"17 wide, transparent index 1", 17, 0x01, 1, true},
        {"33 wide, transparent index 3", 33, 0x01, 3, true},
        {"transparent index used by no pixel", 17, 0x01, 7, false},
        {"index 1 but no transparency flag", 17, 0x00, 1, false},
        {"no graphic control", 17, -1, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const uint16_t h = 3;
        std::vector<uint32_t> pixels;
        // Pattern of indices 0 to 3 mixed along each row: i = 0..5 gives 0, 3, 2, 1, 0, 0. Index 7
        // never occurs, which the third case relies on.
        for (uint32_t i = 0; i < uint32_t(c.Width) * h; ++i) pixels.push_back((i * 7 + i / 5) % 4);
        TFramePlan plan{0, 0, c.Width, h, {}, pixels, c.Control, c.Transparent};
        TLoaded l;
        // An 8-entry global map, so index 7 is valid but used by no pixel.
        l.Load(MakeGIF(c.Width, h, {Red, Green, Blue, Teal, Red, Red, Red, Red}, {plan}));
        TGIFSubImage& f = Frame(l);
        ASSERT_NE(f.FrameBitmap(), nullptr);
        // After a build the mask step is done, whether or not it produced a mask.
        EXPECT_FALSE(f.MaskPending());
        EXPECT_EQ(f.MaskAvailable(), c.AnyTransparent);
        const TBitmap* mask = f.TransparencyMask();
        // A mask exists only when the transparency flag is set and at least one pixel uses the
        // transparent index.
        ASSERT_EQ(mask != nullptr, c.AnyTransparent);
        if (!mask) continue;
        EXPECT_EQ(mask->PixelFormat(), TPixelFormat::pf1bit);
        EXPECT_EQ(mask->Width(), c.Width);
        EXPECT_EQ(mask->Height(), h);
        for (int32_t y = 0; y < h; ++y) {
            for (int32_t x = 0; x < c.Width; ++x)
                EXPECT_EQ(MaskBit(*mask, x, y), pixels[size_t(y * c.Width + x)] == c.Transparent ? 1u : 0u)
                    << x << "," << y;
            // Padding bits past the width must stay 0 up to the end of the row; for 17 wide that
            // is bits 17 to 31.
            for (int32_t x = c.Width; x < mask->RowBytes() * 8; ++x) EXPECT_EQ(MaskBit(*mask, x, y), 0u);
        }
        // Transparency is not in the bitmap: the index keeps its colour.
        EXPECT_EQ(f.FrameBitmap()->ScanLine(0)[1], pixels[1]);
    }
}

TEST(FrameBitmap, MaskAvailableRebuildsWhenMaskIsDue) {
    TLoaded l;
    // Transparent index 1 is stored, but control byte 0x00 leaves the flag off, so the first build
    // makes no mask.
    l.Load(MakeGIF(2, 1, {Red, Green}, {{0, 0, 2, 1, {}, {0, 1}, 0x00, 1}}));
    TGIFSubImage& f = Frame(l);
    ASSERT_NE(f.FrameBitmap(), nullptr);  // no transparency yet: no mask
    EXPECT_FALSE(f.MaskAvailable());
    f.GraphicControl()->SetTransparentColorFlag(true);
    // Freeing the bitmap marks the mask as due again, so the flag set above is taken into account.
    f.FreeBitmap();  // mask due again
    // MaskAvailable builds the bitmap to answer, which is why the cache is no longer empty
    // afterwards.
    EXPECT_TRUE(f.MaskAvailable());
    ASSERT_NE(f.TransparencyMask(), nullptr);
    EXPECT_EQ(MaskBit(*f.TransparencyMask(), 1, 0), 1u);
    EXPECT_NE(f.FrameBitmapCache(), nullptr);
}

// --- global map changes -------------------------------------------------------

TEST(FrameBitmap, GlobalEntryChangedBeforeOrAfterFirstUse) {
    // Pixels 0, 2, 2 with index 2 transparent; the same bytes are loaded afresh for each case.
    const Bytes gif = MakeGIF(3, 1, {Red, Green, Blue, Teal}, {{0, 0, 3, 1, {}, {0, 2, 2}, 0x01, 2}});
    for (bool before : {true, false}) {
        SCOPED_TRACE(before ? "changed before the first FrameBitmap" : "changed after it");
        TLoaded l;
        l.Load(gif);
        TGIFSubImage& f = Frame(l);
        const uint8_t t = f.GraphicControl()->TransparentColorIndex();
        if (before) l.Image.GlobalColorMap().SetEntry(t, clWhite);
        TBitmap* bmp = f.FrameBitmap();
        if (!before) l.Image.GlobalColorMap().SetEntry(t, clWhite);
        // The global change does not free the bitmap, so a bitmap built before the change keeps
        // the colours it had.
        ASSERT_EQ(f.FrameBitmap(), bmp);  // a global change frees no frame bitmap
        EXPECT_EQ(bmp->Canvas().Pixels(0, 0), Red);
        // Index 2 shows white only when the bitmap was built after the change; transparency does
        // not blank it in the bitmap either way.
        EXPECT_EQ(bmp->Canvas().Pixels(1, 0), before ? clWhite : Blue);
        EXPECT_EQ(bmp->Canvas().Pixels(2, 0), before ? clWhite : Blue);
        // TransparentColorValue reads the current map at call time, so it is white in both cases.
        EXPECT_EQ(f.GraphicControl()->TransparentColorValue(), clWhite);
    }
}

// --- cache invalidation -------------------------------------------------------

TEST(FrameBitmap, LocalMapChangeAndNewFramePaletteFreeTheBitmap) {
    struct Case {
        const char* Name;
        std::vector<TColor> Local;
    };
    // With a local map the palette is cached in the frame; without one the
    // bitmap was built from the image's palette and nothing was cached.
    const Case cases[] = {{"local map", {Red, Green}}, {"global map only", {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TLoaded l;
        l.Load(MakeGIF(2, 1, {Blue, Teal}, {{0, 0, 2, 1, c.Local, {0, 1}}}));
        TGIFSubImage& f = Frame(l);
        ASSERT_NE(f.FrameBitmap(), nullptr);
        // In the global-only case the local map starts empty and this call gives it one entry; in
        // both cases the bitmap and any cached palette are dropped.
        f.LocalColorMap().AddColor(RGBColor(1, 2, 3));
        EXPECT_EQ(f.FrameBitmapCache(), nullptr);
        EXPECT_EQ(f.FramePaletteCache(), nullptr);
        // The rebuilt bitmap sees the new colour at the last local index: index 2 with a local
        // map, index 0 without one.
        EXPECT_EQ(f.FrameBitmap()->TableColor(int(f.LocalColorMap().Count() - 1)), RGBColor(1, 2, 3));
    }

    TLoaded l;
    l.Load(MakeGIF(2, 1, {Blue, Teal}, {{0, 0, 2, 1, {Red, Green}, {0, 1}}}));
    TGIFSubImage& f = Frame(l);
    std::vector<TPersistent*> changes;
    // Installed after loading, so only changes made from here on are recorded.
    l.Image.OnChange = [&](TPersistent* s) { changes.push_back(s); };
    ASSERT_NE(f.FrameBitmap(), nullptr);
    EXPECT_FALSE(l.Image.PaletteModified());
    // Setting a palette frees the bitmap, marks the mask as due, raises the image's
    // palette-modified flag and reports one change from the frame.
    f.SetFramePalette(MakePalette(std::vector<TColor>{Teal, Blue}));
    EXPECT_EQ(f.FrameBitmapCache(), nullptr);
    EXPECT_TRUE(f.MaskPending());
    EXPECT_TRUE(l.Image.PaletteModified());
    EXPECT_EQ(changes, std::vector<TPersistent*>{&f});
    // The next build uses the palette set and, with the palette-modified
    // flag up, asks for a redraw.
    std::vector<TProgressRecord> events;
    l.Image.OnProgress = [&](TPersistent* s, TProgressStage st, uint8_t p, bool r, const TRect&,
                             const std::string& m) { events.push_back({s, st, p, r, m}); };
    TBitmap* bmp = f.FrameBitmap();
    ASSERT_NE(bmp, nullptr);
    // Index 0 now shows Teal from the palette that was set, not Red from the local map.
    EXPECT_EQ(bmp->Canvas().Pixels(0, 0), Teal);
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().Stage, TProgressStage::psEnding);
    EXPECT_TRUE(events.back().Redraw);
    // The build with the set palette reports a second change from the frame.
    EXPECT_EQ(changes, (std::vector<TPersistent*>{&f, &f}));
}

// --- progress -----------------------------------------------------------------

TEST(FrameBitmap, ProgressEvery32Rows) {
    // 70 rows, so progress lands at rows 0, 32 and 64, and none at row 70.
    const uint16_t h = 70;
    TLoaded l;
    l.Load(MakeGIF(1, h, {Red, Green}, {{0, 0, 1, h, {}, std::vector<uint32_t>(h, 1)}}));
    TGIFSubImage& f = Frame(l);
    std::vector<TProgressRecord> events;
    l.Image.OnProgress = [&](TPersistent* s, TProgressStage st, uint8_t p, bool r, const TRect&,
                             const std::string& m) { events.push_back({s, st, p, r, m}); };
    ASSERT_NE(f.FrameBitmap(), nullptr);
    struct Expected {
        TProgressStage Stage;
        int Percent;
    };
    // Integer percents: 32 * 100 / 70 = 45 and 64 * 100 / 70 = 91; five events in all, from
    // starting through ending.
    const Expected expected[] = {{TProgressStage::psStarting, 0},
                                 {TProgressStage::psRunning, 0},
                                 {TProgressStage::psRunning, 32 * 100 / h},
                                 {TProgressStage::psRunning, 64 * 100 / h},
                                 {TProgressStage::psEnding, 100}};
    ASSERT_EQ(events.size(), std::size(expected));
    for (size_t i = 0; i < events.size(); ++i) {
        EXPECT_EQ(events[i].Sender, &f);
        EXPECT_EQ(events[i].Stage, expected[i].Stage) << i;
        EXPECT_EQ(events[i].Percent, expected[i].Percent) << i;
        EXPECT_FALSE(events[i].Redraw);
        EXPECT_EQ(events[i].Msg, "正在绘制...");
    }
}

TEST(FrameBitmap, AbortFromProgressIsSilentOtherErrorsPass) {
    TLoaded l;
    l.Load(MakeGIF(2, 1, {Red, Green}, {{0, 0, 2, 1, {}, {0, 1}, 0x01, 1}}));
    TGIFSubImage& f = Frame(l);
    std::vector<TProgressRecord> events;
    bool abort = true;
    l.Image.OnProgress = [&](TPersistent* s, TProgressStage st, uint8_t p, bool r, const TRect&,
                             const std::string& m) {
        events.push_back({s, st, p, r, m});
        if (st == TProgressStage::psRunning) {
            // EAbort is thrown on the first running event, so only starting, running and ending
            // are recorded.
            if (abort) throw EAbort();
            throw EInvalidGraphic("handler failed");
        }
    };
    // An abort from the handler makes FrameBitmap return null without an exception and cache
    // nothing.
    EXPECT_EQ(f.FrameBitmap(), nullptr);
    EXPECT_EQ(f.FrameBitmapCache(), nullptr);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[2].Stage, TProgressStage::psEnding);
    // The ending event reports 0 percent, because the build never finished.
    EXPECT_EQ(events[2].Percent, 0);

    abort = false;
    events.clear();
    // Any other exception passes through to the caller, after the ending event has still been
    // sent.
    EXPECT_THROW(f.FrameBitmap(), EInvalidGraphic);
    EXPECT_EQ(f.FrameBitmapCache(), nullptr);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[2].Percent, 0);

    // A failed build leaves the mask due, so it is made on the next one.
    l.Image.OnProgress = nullptr;
    ASSERT_NE(f.FrameBitmap(), nullptr);
    EXPECT_NE(f.TransparencyMask(), nullptr);
}

// --- dithered bitmaps ---------------------------------------------------------

TEST(FrameBitmap, UsesDitheredBitmaps) {
    struct Case {
        TGIFPaintFlags Flags;
        int Display;
        bool Dithered;
    };
    // Flags 0x060F give dithering only at display depths of 8 bits or fewer; 0x020F dithers even
    // at 24 bits; 0x040F and 0x000F do not dither at the depths tried.
    const Case cases[] = {
        {0x060F, 24, false}, {0x060F, 16, false}, {0x060F, 8, true},  {0x060F, 4, true},
        {0x020F, 24, true},  {0x040F, 8, false},  {0x000F, 1, false},
    };
    for (const Case& c : cases) {
        // Each case sets its own depth, and the depth is restored at the end of each loop
        // iteration.
        TDisplayDepth depth(c.Display);
        TGIFImage image;
        image.SetPaintFlags(c.Flags);
        EXPECT_EQ(image.UsesDitheredBitmaps(), c.Dithered) << std::hex << c.Flags << std::dec << " " << c.Display;
    }
}

TEST(FrameBitmap, DitheredPaletteAndTable) {
    TDisplayDepth depth(8);
    TLoaded l;
    l.Load(MakeGIF(1, 1, {Red, Green}, {{0, 0, 1, 1, {}, {0}}}));
    TGIFSubImage& f = Frame(l);
    const TPalette* p = f.FramePalette();
    ASSERT_NE(p, nullptr);
    // At 8 bits the frame palette is a 216-entry colour cube (6 * 6 * 6) instead of the 2-entry
    // global map.
    ASSERT_EQ(p->Count(), 216);
    EXPECT_EQ(f.FramePaletteCache(), p);
    EXPECT_EQ(l.Image.GetPalette()->Count(), 216);
    TBitmap* bmp = f.FrameBitmap();
    ASSERT_NE(bmp, nullptr);
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b) {
                // Cube levels step by 51, from 0 to 255; entry r * 36 + g * 6 + b holds level r,
                // g, b.
                const TColor c = RGBColor(uint8_t(51 * r), uint8_t(51 * g), uint8_t(51 * b));
                EXPECT_EQ(p->Colors(r * 36 + g * 6 + b), c);
                EXPECT_EQ(bmp->TableColor(r * 36 + g * 6 + b), c);
            }
    for (int i = 216; i < 256; ++i) EXPECT_EQ(bmp->TableColor(i), clBlack);
    // Pure red is level 5 of red with no green or blue, 5 * 36 = 180.
    EXPECT_EQ(bmp->ScanLine(0)[0], 5 * 36);  // pure red
}

TEST(FrameBitmap, DitheringIsSerpentineFloydSteinberg) {
    TDisplayDepth depth(8);
    // Four pixels of (30, 0, 0). Row 0, left to right: 30 -> level 0,
    // error 30; 30 + (7*30 + 8) div 16 = 43 -> level 0, error 43. Carried
    // down: column 0 gets 5*30 + 3*43 = 279, column 1 1*30 + 5*43 = 245.
    // Row 1, right to left: column 1 first, 30 + (245 + 8) div 16 = 45 ->
    // level 0, error 45; column 0: 30 + (7*45 + 279 + 8) div 16 = 67 ->
    // level (67 + 3) div 51 = 1, index 36. Left to right would put the 36
    // in column 1 instead.
    TLoaded l;
    // All four pixels are (30, 0, 0), index 0; the second map entry is never used.
    l.Load(MakeGIF(2, 2, {RGBColor(30, 0, 0), clBlack}, {{0, 0, 2, 2, {}, {0, 0, 0, 0}}}));
    TBitmap* bmp = Frame(l).FrameBitmap();
    ASSERT_NE(bmp, nullptr);
    EXPECT_EQ(bmp->ScanLine(0)[0], 0);
    EXPECT_EQ(bmp->ScanLine(0)[1], 0);
    // Index 36 is red level 1, reached only in column 0 because row 1 is scanned right to left.
    EXPECT_EQ(bmp->ScanLine(1)[0], 36);
    EXPECT_EQ(bmp->ScanLine(1)[1], 0);
}

TEST(FrameBitmap, DitheredTransparentPixelsKeepTheFillEntry) {
    TDisplayDepth depth(8);
    // (51, 102, 153) is on the cube: index 36 + 12 + 3 = 51 without error.
    // The transparent colour white gives the fill entry
    // MulDiv(36, 255, 51) + MulDiv(6, 255, 51) + 255 div 51 + 1 = 216;
    // without transparency white is dithered like any colour, to 215.
    struct Case {
        int Control;
        uint8_t Middle;
        bool Mask;
    };
    const Case cases[] = {{0x01, 216, true}, {0x00, 215, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Control);
        TLoaded l;
        // The middle pixel is white, index 1; with control 0x01 it is the transparent index.
        l.Load(MakeGIF(3, 1, {RGBColor(51, 102, 153), clWhite}, {{0, 0, 3, 1, {}, {0, 1, 0}, c.Control, 1}}));
        TGIFSubImage& f = Frame(l);
        TBitmap* bmp = f.FrameBitmap();
        ASSERT_NE(bmp, nullptr);
        // The outer pixel's colour lies on the cube, so it maps to 51 with no error to spread.
        EXPECT_EQ(bmp->ScanLine(0)[0], 51);
        EXPECT_EQ(bmp->ScanLine(0)[1], c.Middle);
        EXPECT_EQ(bmp->ScanLine(0)[2], 51);
        ASSERT_EQ(f.TransparencyMask() != nullptr, c.Mask);
        if (c.Mask) {
            EXPECT_EQ(MaskBit(*f.TransparencyMask(), 1, 0), 1u);
        }
    }
}

// --- ChangeBounds ---------------------------------------------------------------

TEST(FrameBitmap, ChangeBounds) {
    struct Case {
        const char* Name;
        uint16_t ScreenW, ScreenH;
        uint16_t L, T, W, H;
        uint16_t NewScreenW, NewScreenH;
        std::vector<std::string> Warnings;
        bool Reallocated;
    };
    const std::string badW = "Image width too small for contained frames";
    const std::string badH = "Image height too small for contained frames";
    const std::string exceeds = "Image exceeds Logical Screen size";
    const Case cases[] = {
        {"width only", 4, 4, 0, 0, 3, 2, 4, 4, {}, true},
        {"height only", 4, 4, 0, 0, 2, 3, 4, 4, {}, true},
        {"position only", 4, 4, 1, 1, 2, 2, 4, 4, {}, false},
        {"beyond the right edge", 4, 4, 3, 0, 2, 2, 5, 4, {badW, exceeds}, false},
        {"beyond both edges", 4, 4, 3, 3, 2, 2, 5, 5, {badW, badH, exceeds}, false},
        {"screen of size 0 grows silently", 0, 0, 1, 0, 2, 2, 3, 2, {}, false},
        {"screen stops at 65535", 4, 4, 65535, 0, 2, 2, 65535, 4, {badW, exceeds}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TLoaded l;
        // A 2 x 2 frame of index 1 on a 4 x 4 screen; its ones show below whether the pixel data
        // was kept.
        l.Load(MakeGIF(4, 4, {Red, Green}, {{0, 0, 2, 2, {}, {1, 1, 1, 1}}}));
        // The screen size is overwritten after loading, and the warnings from loading are cleared,
        // so only ChangeBounds' effects are checked.
        l.Image.Header().LogicalScreenWidth = c.ScreenW;
        l.Image.Header().LogicalScreenHeight = c.ScreenH;
        l.Warnings.clear();
        TGIFSubImage& f = Frame(l);
        ASSERT_NE(f.FrameBitmap(), nullptr);
        f.ChangeBounds(c.L, c.T, c.W, c.H);
        EXPECT_EQ(f.FrameBounds(), (TRect{c.L, c.T, c.L + c.W, c.T + c.H}));
        EXPECT_EQ(f.SizeRect(), (TRect{0, 0, c.W, c.H}));
        EXPECT_EQ(l.Image.GetWidth(), c.NewScreenW);
        EXPECT_EQ(l.Image.GetHeight(), c.NewScreenH);
        EXPECT_EQ(l.Messages(), c.Warnings);
        // The pixel data always matches the new size, W * H bytes.
        ASSERT_EQ(f.PixelDataSize(), uint32_t(c.W) * c.H);
        // New pixel data reads as zeros after a size change; a move alone keeps the original ones.
        const uint8_t expect = c.Reallocated ? 0 : 1;
        EXPECT_TRUE(std::all_of(f.PixelData(), f.PixelData() + f.PixelDataSize(),
                                [&](uint8_t v) { return v == expect; }));
        // The cached bitmap is freed only when the size changed, not when only the position moved.
        EXPECT_EQ(f.FrameBitmapCache() == nullptr, c.Reallocated);
        ASSERT_NE(f.FrameBitmap(), nullptr);
        EXPECT_EQ(f.FrameBitmap()->Width(), c.W);
    }

    // Beyond the pixel limit nothing changes.
    TLoaded l;
    l.Load(MakeGIF(4, 4, {Red, Green}, {{1, 1, 2, 2, {}, {1, 1, 1, 1}}}));
    TGIFSubImage& f = Frame(l);
    // 65535 x 65535 pixels is past the limit, so the call throws and leaves both bounds and pixel
    // data as they were.
    EXPECT_THROW(f.ChangeBounds(0, 0, 65535, 65535), GIFException);
    EXPECT_EQ(f.FrameBounds(), (TRect{1, 1, 3, 3}));
    EXPECT_EQ(f.PixelDataSize(), 4u);
}

// --- drawing ------------------------------------------------------------------

namespace {

// A 4 x 4 image with one 2 x 2 frame at (L, T); pixel index 1 transparent.
const std::vector<TColor> DrawMap{Red, Green, Blue, Teal};
// Indices 0 to 3 in a 2 x 2 frame; index 1 is the transparent one wherever a plan sets control
// 0x01 and transparent index 1.
const std::vector<uint32_t> DrawPixels{0, 1, 2, 3};

// Filled black so that every canvas pixel the draw leaves alone reads as clBlack.
std::unique_ptr<TBitmap> BlackCanvas(int32_t w, int32_t h) {
    auto canvas = std::make_unique<TBitmap>();
    canvas->SetSize(w, h);
    canvas->Canvas().Brush().Color = clBlack;
    canvas->Canvas().FillRect(Rect(0, 0, w, h));
    return canvas;
}

}  // namespace

TEST(FrameBitmap, MapBounds) {
    struct Case {
        uint16_t ScreenW, ScreenH;
        TRect Into, Expected;
    };
    // Frame (2, 1, 4, 3) of the screen; MulDiv rounds halves away from zero.
    const Case cases[] = {
        {4, 4, Rect(0, 0, 4, 4), Rect(2, 1, 4, 3)},
        {4, 4, Rect(0, 0, 8, 8), Rect(4, 2, 8, 6)},
        {4, 4, Rect(10, 20, 16, 26), Rect(13, 22, 16, 25)},   // 1.5 -> 2, 4.5 -> 5
        {4, 4, Rect(0, 0, 2, 2), Rect(1, 1, 2, 2)},           // 0.5 -> 1
        {4, 4, Rect(8, 8, 0, 0), Rect(4, 6, 0, 2)},           // reversed
        {0, 4, Rect(5, 6, 8, 8), Rect(5, 6, 5, 6)},           // no screen: empty at the corner
        {4, 0, Rect(5, 6, 8, 8), Rect(5, 6, 5, 6)},
        // The widest Rect, 2^32 - 1: 2w/4 rounds up to 2^31, w/4 and 3w/4
        // to 2^30 and 3·2^30 - 1; a frame beyond a 1-wide screen is clamped.
        {4, 4, Rect(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX),
         Rect(0, INT32_MIN + (1 << 30), INT32_MAX, (1 << 30) - 1)},
        {1, 4, Rect(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX),
         Rect(INT32_MAX, INT32_MIN + (1 << 30), INT32_MAX, (1 << 30) - 1)},
    };
    // Worked example for Into (10, 20, 16, 26): scale 6 / 4, left 10 + 2 * 1.5 = 13, top 20 + 1.5
    // = 21.5, which rounds to 22.
    for (const Case& c : cases) {
        TLoaded l;
        l.Load(MakeGIF(4, 4, DrawMap, {{2, 1, 2, 2, {}, DrawPixels}}));
        l.Image.Header().LogicalScreenWidth = c.ScreenW;
        l.Image.Header().LogicalScreenHeight = c.ScreenH;
        EXPECT_EQ(Frame(l).MapBounds(c.Into), c.Expected) << c.Into.Left << "," << c.Into.Top;
    }
}

TEST(FrameBitmap, DrawScaledOpaqueAndTransparent) {
    for (bool transparent : {false, true}) {
        SCOPED_TRACE(transparent ? "transparent" : "opaque");
        TLoaded l;
        l.Load(MakeGIF(4, 4, DrawMap, {{2, 1, 2, 2, {}, DrawPixels, 0x01, 1}}));
        auto canvas = BlackCanvas(8, 8);
        // The third argument draws with transparency and the fourth tiles; here the frame is
        // scaled by 2 onto an 8 x 8 canvas.
        Frame(l).Draw(canvas->Canvas(), Rect(0, 0, 8, 8), transparent, false);
        // The frame lands on (4, 2)-(8, 6), each pixel doubled.
        for (int32_t y = 0; y < 8; ++y)
            for (int32_t x = 0; x < 8; ++x) {
                TColor expected = clBlack;
                // The frame covers x 4 to 7 and y 2 to 5; x < 8 already holds inside the loop.
                if (x >= 4 && y >= 2 && y < 6) {
                    // Halving the offsets maps each canvas pixel back to its frame pixel: (5, 3)
                    // gives index DrawPixels[0].
                    const uint32_t index = DrawPixels[size_t((y - 2) / 2 * 2 + (x - 4) / 2)];
                    if (!(transparent && index == 1)) expected = DrawMap[index];
                }
                EXPECT_EQ(canvas->Canvas().Pixels(x, y), expected) << x << "," << y;
            }
    }
}

TEST(FrameBitmap, DrawTiled) {
    struct Case {
        TRect Into;
        bool Transparent;
    };
    const Case cases[] = {
        {Rect(0, 0, 8, 8), false},
        {Rect(0, 0, 8, 8), true},
        {Rect(-3, -2, 6, 8), false},  // starts off the canvas, ends inside it
        {Rect(1, 1, 3, 3), false},    // one tile, running past Rect
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.Into.Left) + "," + std::to_string(c.Into.Top) + (c.Transparent ? " t" : ""));
        TLoaded l;
        l.Load(MakeGIF(4, 4, DrawMap, {{1, 1, 2, 2, {}, DrawPixels, 0x01, 1}}));
        auto canvas = BlackCanvas(8, 8);
        Frame(l).Draw(canvas->Canvas(), c.Into, c.Transparent, true);
        for (int32_t y = 0; y < 8; ++y)
            for (int32_t x = 0; x < 8; ++x) {
                // Tiles at Rect's corner + (1, 1) + k * (4, 4) while they start inside Rect.
                TColor expected = clBlack;
                // 64-bit loops so that corners near the int32 limits cannot overflow while adding
                // 4.
                for (int64_t tx = int64_t(c.Into.Left) + 1; tx < c.Into.Right; tx += 4)
                    for (int64_t ty = int64_t(c.Into.Top) + 1; ty < c.Into.Bottom; ty += 4)
                        if (x >= tx && x < tx + 2 && y >= ty && y < ty + 2) {
                            const uint32_t index = DrawPixels[size_t((y - ty) * 2 + (x - tx))];
                            if (!(c.Transparent && index == 1)) expected = DrawMap[index];
                        }
                EXPECT_EQ(canvas->Canvas().Pixels(x, y), expected) << x << "," << y;
            }
    }
}

TEST(FrameBitmap, DrawWithoutScreenOrOverHugeRect) {
    TLoaded l;
    // A 1 x 1 image of index 2, Blue, so every pixel a tile reaches turns blue.
    l.Load(MakeGIF(1, 1, DrawMap, {{0, 0, 1, 1, {}, {2}}}));
    TGIFSubImage& f = Frame(l);
    // A 1 x 1 screen tiled over the whole coordinate range covers the
    // canvas without visiting the tiles off it.
    auto canvas = BlackCanvas(5, 5);
    f.Draw(canvas->Canvas(), Rect(INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX), false, true);
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 5; ++x) EXPECT_EQ(canvas->Canvas().Pixels(x, y), Blue);

    // No logical screen: nothing is drawn, scaled or tiled.
    l.Image.Header().LogicalScreenWidth = 0;
    for (bool tile : {false, true}) {
        auto blank = BlackCanvas(5, 5);
        f.Draw(blank->Canvas(), Rect(0, 0, 5, 5), false, tile);
        for (int32_t y = 0; y < 5; ++y)
            for (int32_t x = 0; x < 5; ++x) EXPECT_EQ(blank->Canvas().Pixels(x, y), clBlack);
    }
}

// --- graphic control accessors ----------------------------------------------

TEST(FrameBitmap, GraphicControlValuesAsStored) {
    struct Case {
        uint8_t Packed;
        uint16_t Delay;
        int Disposal;
        bool UserInput, Transparent;
    };
    // Disposal comes from bits 2 to 4, user input from bit 1 and the transparency flag from bit 0:
    // (7 << 2) | 0x03 gives 7, true, true; delay 65535 is the largest word value.
    const Case cases[] = {
        {5 << 2, 0, 5, false, false},
        {(7 << 2) | 0x03, 65535, 7, true, true},
        {0x00, 1, 0, false, false},
    };
    for (const Case& c : cases) {
        TLoaded l;
        l.Load(MakeGIF(1, 1, {Red, Green}, {{0, 0, 1, 1, {}, {0}, c.Packed, 1, c.Delay}}));
        TGIFGraphicControlExtension* g = Frame(l).GraphicControl();
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->DisposalMethod(), c.Disposal);
        EXPECT_EQ(g->DelayTime(), c.Delay);
        EXPECT_EQ(g->UserInputFlag(), c.UserInput);
        EXPECT_EQ(g->TransparentColorFlag(), c.Transparent);
        // HasTransparency follows the stored flag exactly.
        EXPECT_EQ(Frame(l).HasTransparency(), c.Transparent);
    }
}

TEST(FrameBitmap, TransparentColorIndexAgainstEffectiveMap) {
    // The local map (2 entries) decides, not the global one (4).
    TLoaded l;
    // The local map {Teal, Blue} governs index 1, so the transparent colour is Blue.
    l.Load(MakeGIF(1, 1, {Red, Green, Blue, Teal}, {{0, 0, 1, 1, {Teal, Blue}, {0}, 0x01, 1}}));
    TGIFGraphicControlExtension* g = Frame(l).GraphicControl();
    EXPECT_EQ(g->TransparentColorValue(), Blue);
    l.Warnings.clear();
    // Index 3 is outside the 2-entry local map, so it becomes 0 with one warning, and the value
    // reads Teal.
    g->SetTransparentColorIndex(3);
    EXPECT_EQ(g->TransparentColorIndex(), 0);
    EXPECT_EQ(l.Messages(), std::vector<std::string>{"颜色索引无效"});
    EXPECT_EQ(g->TransparentColorValue(), Teal);

    // No colours at all: any index is kept, and its value cannot be had.
    TLoaded none;
    none.Load(MakeGIF(1, 1, {}, {{0, 0, 1, 1, {}, {0}, 0x01, 0}}));
    TGIFGraphicControlExtension* n = Frame(none).GraphicControl();
    // With no map to check against, the index is stored unchanged.
    n->SetTransparentColorIndex(200);
    EXPECT_EQ(n->TransparentColorIndex(), 200);
    try {
        // Asking for the colour of that index throws, as there is no table to read it from.
        n->TransparentColorValue();
        ADD_FAILURE() << "no exception";
    } catch (const GIFException& e) {
        EXPECT_EQ(e.Message(), "颜色位表是空的");
    }
}

// --- the shared GIF files -------------------------------------------------------

// Every frame of every file that loads: the bitmap's pixels are the frame's
// indices and show their colours in the effective map (local, else global,
// else frame 0's), black beyond the map; the mask marks exactly the
// transparent pixels. Large frames are sampled.
TEST(FrameBitmap, SharedFilesShowTheirIndexColours) {
    QV_REQUIRE_TESTDATA();
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(TestDataPath("gif")))
        if (entry.is_regular_file() && entry.path().extension() == ".gif") files.push_back(entry.path());
    // Sorted so that files are visited in the same order on every run.
    std::sort(files.begin(), files.end());
    ASSERT_FALSE(files.empty());
    // Sampling bounds each frame's checks: 1,000,000 pixels give step 244, about 4,099 samples.
    constexpr uint64_t MaxSamples = 4096;

    int frames = 0, loaded = 0;
    for (const fs::path& path : files) {
        SCOPED_TRACE(path.string());
        TLoaded l;
        // Files that do not load are skipped and not counted in loaded.
        try {
            l.Load(ReadFileBytes(path.string()));
        } catch (const GIFException&) {
            continue;
        }
        ++loaded;
        TGIFImage& image = l.Image;
        for (int i = 0; i < image.SubImages().Count(); ++i) {
            SCOPED_TRACE(i);
            TGIFSubImage& f = *image.SubImages().SubImage(i);
            if (f.IsEmpty()) {
                EXPECT_EQ(f.FrameBitmap(), nullptr);
                continue;
            }
            // Mirrors the palette lookup order: local map, else global map, else frame 0's local
            // map.
            TGIFColorMap& first = image.SubImages().SubImage(0)->LocalColorMap();
            TGIFColorMap* map = f.LocalColorMap().Count() > 0       ? &f.LocalColorMap()
                                : image.GlobalColorMap().Count() > 0 ? &image.GlobalColorMap()
                                : first.Count() > 0                  ? &first
                                                                     : nullptr;
            if (!map) {
                // No map anywhere, so FrameBitmap must throw rather than build a bitmap.
                EXPECT_THROW(f.FrameBitmap(), GIFException);
                continue;
            }
            TBitmap* bmp = f.FrameBitmap();
            ASSERT_NE(bmp, nullptr);
            ++frames;
            ASSERT_EQ(bmp->Width(), f.Width());
            ASSERT_EQ(bmp->Height(), f.Height());
            ASSERT_EQ(bmp->PixelFormat(), TPixelFormat::pf8bit);

            // Transparency counts only when both the flag and the extension are present.
            const bool transparent = f.HasTransparency() && f.GraphicControl();
            const uint8_t t = transparent ? f.GraphicControl()->TransparentColorIndex() : 0;
            const uint8_t* pixels = f.PixelData();
            const uint64_t count = f.PixelDataSize();
            // The mask must exist exactly when some pixel uses the transparent index, as memchr
            // finds.
            const bool anyTransparent =
                transparent && std::memchr(pixels, t, size_t(count)) != nullptr;
            const TBitmap* mask = f.TransparencyMask();
            ASSERT_EQ(mask != nullptr, anyTransparent);

            // The step is at least 1, so frames with fewer than 4096 pixels are checked in full.
            const uint64_t step = std::max<uint64_t>(1, count / MaxSamples);
            for (uint64_t k = 0; k < count; k += step) {
                // Pixel data is row-major, so k = 25 in a 10-wide frame is (5, 2).
                const int32_t x = int32_t(k % f.Width()), y = int32_t(k / f.Width());
                const uint8_t index = pixels[k];
                // Indices past the map show black, matching the zero-filled palette entries beyond
                // the map.
                const TColor expected = index < map->Count()
                                            ? RGBColor(map->Triples()[index * 3], map->Triples()[index * 3 + 1],
                                                       map->Triples()[index * 3 + 2])
                                            : clBlack;
                ASSERT_EQ(bmp->ScanLine(y)[x], index) << x << "," << y;
                ASSERT_EQ(bmp->Canvas().Pixels(x, y), expected) << x << "," << y;
                if (mask) {
                    ASSERT_EQ(MaskBit(*mask, x, y), index == t ? 1u : 0u) << x << "," << y;
                }
            }
        }
    }
    // Both counts must be positive, so the check cannot pass with no file loaded or no frame
    // drawn.
    EXPECT_GT(loaded, 0);
    EXPECT_GT(frames, 0);
}
