// GIF files converted by TGifConverter and played by an independent player
// (Ruffle through the shared swfrender tool): the first movie frame of every
// shown picture is compared with the GIF as a browser shows it over white.
// The expected pictures come from a small compositor here (white start, the
// previous frame's disposal, the frame's non-transparent pixels), fed from
// the GIF description (synthetic files) or from a fresh, unoptimised load
// (shared files). Consecutive identical pictures count once on both sides,
// since optimising may drop frames that repeat the picture before.
// Skipped when Chromium, node or the tool is not installed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <zlib.h>

#include "app/GifConverter.h"
#include "gif/GIFColorMap.h"
#include "gif/GIFExtensions.h"
#include "gif/GIFImage.h"
#include "gif/GIFSubImage.h"
#include "platform/Stream.h"
#include "tests/support/GifBuilder.h"
#include "tests/support/Player.h"
#include "tests/support/TestData.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/SwfDump.h"

namespace fs = std::filesystem;
using namespace qv;
using namespace qv::test;

namespace {

using Bytes = std::vector<uint8_t>;

// Largest channel difference allowed between a played and an expected pixel.
constexpr int kTolerance = 2;
// The player shows a stage less than 14 pixels high moved down, so every
// synthetic screen here is at least that high.
constexpr int kMinStageHeight = 14;

Bytes LoadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// --- pictures ---------------------------------------------------------------

struct TPicture {
    int W = 0, H = 0;
    Bytes RGB;  // top row first
    bool operator==(const TPicture& o) const { return W == o.W && H == o.H && RGB == o.RGB; }
};

uint32_t BigEndian32(const uint8_t* p) { return uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

// The player's PNG files: 8-bit RGB or RGBA, not interlaced; alpha is
// flattened over white. Layout: signature, then chunks (u32be length, type,
// data, CRC); IHDR = width, height u32be, depth, colour type, compression,
// filter, interlace; IDAT chunks together are one zlib stream of rows, each
// a filter byte and the filtered row.
TPicture ReadPNG(const fs::path& file) {
    const Bytes b = LoadFile(file);
    TPicture pic;
    if (b.size() < 8 + 25) throw std::runtime_error("short PNG " + file.string());
    int channels = 0;
    Bytes zdata;
    for (size_t pos = 8; pos + 12 <= b.size();) {
        const uint32_t len = BigEndian32(&b[pos]);
        if (len > b.size() - pos - 12) throw std::runtime_error("cut PNG chunk");
        const std::string type(reinterpret_cast<const char*>(&b[pos + 4]), 4);
        const uint8_t* d = &b[pos + 8];
        if (type == "IHDR") {
            pic.W = int(BigEndian32(d));
            pic.H = int(BigEndian32(d + 4));
            if (d[8] != 8 || (d[9] != 2 && d[9] != 6) || d[12] != 0 || pic.W > 8192 || pic.H > 8192)
                throw std::runtime_error("unsupported PNG layout");
            channels = d[9] == 6 ? 4 : 3;
        } else if (type == "IDAT") {
            zdata.insert(zdata.end(), d, d + len);
        }
        pos += 12 + len;
    }
    if (!channels) throw std::runtime_error("PNG without IHDR");
    const size_t stride = size_t(pic.W) * channels;
    Bytes raw(size_t(pic.H) * (stride + 1));
    uLongf rawSize = raw.size();
    if (uncompress(raw.data(), &rawSize, zdata.data(), uLong(zdata.size())) != Z_OK || rawSize != raw.size())
        throw std::runtime_error("bad PNG data");
    Bytes rows(size_t(pic.H) * stride);
    for (int y = 0; y < pic.H; ++y) {
        const uint8_t filter = raw[y * (stride + 1)];
        const uint8_t* in = &raw[y * (stride + 1) + 1];
        uint8_t* out = &rows[y * stride];
        const uint8_t* up = y ? out - stride : nullptr;
        for (size_t i = 0; i < stride; ++i) {
            const int a = i >= size_t(channels) ? out[i - channels] : 0;
            const int u = up ? up[i] : 0;
            const int c = up && i >= size_t(channels) ? up[i - channels] : 0;
            int v = 0;
            switch (filter) {
                case 0: v = 0; break;
                case 1: v = a; break;
                case 2: v = u; break;
                case 3: v = (a + u) / 2; break;
                case 4: {
                    const int p = a + u - c, pa = std::abs(p - a), pb = std::abs(p - u), pc = std::abs(p - c);
                    v = pa <= pb && pa <= pc ? a : pb <= pc ? u : c;
                    break;
                }
                default: throw std::runtime_error("bad PNG filter");
            }
            out[i] = uint8_t(in[i] + v);
        }
    }
    pic.RGB.resize(size_t(pic.W) * pic.H * 3);
    for (size_t k = 0; k < size_t(pic.W) * pic.H; ++k) {
        const uint8_t* s = &rows[k * channels];
        const int alpha = channels == 4 ? s[3] : 255;
        for (int c = 0; c < 3; ++c) pic.RGB[k * 3 + c] = uint8_t((s[c] * alpha + 255 * (255 - alpha) + 127) / 255);
    }
    return pic;
}

// Pixels differing by more than the tolerance, and the first of them.
int CountDifferences(const TPicture& a, const TPicture& b, std::string& first) {
    int count = 0;
    for (size_t k = 0; k < a.RGB.size(); k += 3) {
        int d = 0;
        for (int c = 0; c < 3; ++c) d = std::max(d, std::abs(int(a.RGB[k + c]) - int(b.RGB[k + c])));
        if (d > kTolerance && count++ == 0) {
            const size_t px = k / 3;
            std::ostringstream s;
            s << "(" << px % a.W << ", " << px / a.W << ") expected " << int(a.RGB[k]) << "," << int(a.RGB[k + 1])
              << "," << int(a.RGB[k + 2]) << " got " << int(b.RGB[k]) << "," << int(b.RGB[k + 1]) << ","
              << int(b.RGB[k + 2]);
            first = s.str();
        }
    }
    return count;
}

std::vector<TPicture> Collapse(const std::vector<TPicture>& pictures) {
    std::vector<TPicture> out;
    for (const TPicture& p : pictures)
        if (out.empty() || !(out.back() == p)) out.push_back(p);
    return out;
}

// --- the browser's view of a GIF -------------------------------------------

struct TFrameDesc {
    int Left = 0, Top = 0, Width = 0, Height = 0;
    Bytes Pixels;
    std::vector<TColor> Map;
    int Transparent = -1;
    TGIFDisposalMethod Disposal = TGIFDisposalMethod::None;
};

// One picture per GIF frame: white screen, the previous frame's disposal
// (2: its rectangle back to white, 3: the screen as before it), then the
// frame's pixels other than the transparent index, clipped to the screen.
std::vector<TPicture> Composite(int w, int h, const std::vector<TFrameDesc>& frames) {
    TPicture screen{w, h, Bytes(size_t(w) * h * 3, 0xFF)};
    std::vector<TPicture> out;
    for (const TFrameDesc& f : frames) {
        const TPicture before = screen;
        for (int y = 0; y < f.Height; ++y)
            for (int x = 0; x < f.Width; ++x) {
                const int sx = f.Left + x, sy = f.Top + y;
                const uint8_t index = f.Pixels[size_t(y) * f.Width + x];
                if (sx >= w || sy >= h || index == f.Transparent) continue;
                const TColor c = index < f.Map.size() ? f.Map[index] : clBlack;
                uint8_t* p = &screen.RGB[(size_t(sy) * w + sx) * 3];
                p[0] = GetRValue(c);
                p[1] = GetGValue(c);
                p[2] = GetBValue(c);
            }
        out.push_back(screen);
        if (f.Disposal == TGIFDisposalMethod::RestoreBackground) {
            for (int y = f.Top; y < std::min(h, f.Top + f.Height); ++y)
                for (int x = f.Left; x < std::min(w, f.Left + f.Width); ++x)
                    std::fill_n(&screen.RGB[(size_t(y) * w + x) * 3], 3, uint8_t(0xFF));
        } else if (f.Disposal == TGIFDisposalMethod::RestorePrevious) {
            screen = before;
        }
    }
    return out;
}

std::vector<TFrameDesc> Describe(const TGifPlan& plan) {
    std::vector<TFrameDesc> out;
    for (const TGifFramePlan& f : plan.Frames)
        out.push_back({f.Left, f.Top, f.Width, f.Height, f.Pixels, f.LocalMap.empty() ? plan.GlobalMap : f.LocalMap,
                       f.Control ? f.Transparent : -1, TGIFDisposalMethod(f.Control ? f.Disposal : 0)});
    return out;
}

std::vector<TFrameDesc> Describe(TGIFImage& gif) {
    std::vector<TFrameDesc> out;
    for (int i = 0; i < gif.SubImages().Count(); ++i) {
        TGIFSubImage& f = *gif.SubImages().SubImage(i);
        TFrameDesc d{f.Left(), f.Top(), f.Width(), f.Height(), {}, {}, -1, f.Disposal()};
        if (f.PixelData()) d.Pixels.assign(f.PixelData(), f.PixelData() + f.PixelDataSize());
        d.Pixels.resize(size_t(d.Width) * d.Height, 0);
        const TGIFColorMap& map = f.ActiveColorMap();
        for (int k = 0; k < map.Count(); ++k) {
            const uint8_t* t = map.Triples() + 3 * k;
            d.Map.push_back(RGBColor(t[0], t[1], t[2]));
        }
        if (const TGIFGraphicControlExtension* gce = f.GraphicControl()) {
            if (gce->TransparentColorFlag()) d.Transparent = gce->TransparentColorIndex();
        }
        out.push_back(d);
    }
    return out;
}

// --- the movie --------------------------------------------------------------

struct TCase {
    std::string Name;
    std::string Gif;  // path of the GIF file
    std::vector<TPicture> Expected;
    fs::path Dir;
    std::vector<int> Shown;
    TPlayerRun Render;
};

class PlayerCheck : public ::testing::Test {
protected:
    void SetUp() override {
        Root = Scratch.Dir();
    }
    // A failed comparison leaves its pictures for looking at.
    void TearDown() override {
        if (HasFailure()) Scratch.Keep();
    }

    // Converts every case, plays the movies, and compares.
    void ConvertPlayCompare(std::vector<TCase>& cases) {
        TGifConverter converter;
        for (size_t k = 0; k < cases.size(); ++k) {
            TCase& c = cases[k];
            c.Dir = Root / std::to_string(k);
            fs::create_directories(c.Dir);
            ASSERT_TRUE(converter.Convert(c.Gif, (c.Dir / "movie.swf").string()))
                << c.Name << ": " << converter.LastLoadError();
            const TMovieFile movie = ReadMovie((c.Dir / "movie.swf").string());
            ASSERT_EQ(movie.Signature, "FWS") << c.Name;
            c.Shown = movie.PlacedFrames();
            ASSERT_FALSE(c.Shown.empty()) << c.Name;
        }
        for (TCase& c : cases) {
            std::string list;
            for (int n : c.Shown) list += (list.empty() ? "" : ",") + std::to_string(n);
            c.Render = RunPlayerTool(
                "render", {(c.Dir / "movie.swf").string(), (c.Dir / "played").string(), "--frames", list},
                c.Dir / "render.log");
        }
        for (TCase& c : cases) {
            SCOPED_TRACE(c.Name);
            ASSERT_EQ(c.Render.Status, 0) << c.Render.Log;
            std::vector<TPicture> played;
            for (int n : c.Shown) {
                char name[32];
                std::snprintf(name, sizeof name, "frame-%04d.png", n);
                played.push_back(ReadPNG(c.Dir / "played" / name));
            }
            const std::vector<TPicture> want = Collapse(c.Expected), got = Collapse(played);
            EXPECT_EQ(got.size(), want.size()) << "distinct pictures played";
            for (size_t k = 0; k < std::min(got.size(), want.size()); ++k) {
                ASSERT_EQ(got[k].W, want[k].W) << "picture " << k;
                ASSERT_EQ(got[k].H, want[k].H) << "picture " << k;
                std::string first;
                const int n = CountDifferences(want[k], got[k], first);
                EXPECT_EQ(n, 0) << "picture " << k << ": " << n << " pixels differ, first " << first;
            }
        }
    }

    TScratchDir Scratch{"player"};
    fs::path Root;
};

// --- synthetic GIFs ---------------------------------------------------------

const std::vector<TColor> kGlobal = {0x000000, 0x0000FF, 0x00FF00, 0xFF0000,
                                     0x00FFFF, 0xFF00FF, 0xFFFF00, 0x808080};
const std::vector<TColor> kLocal = {0x204060, 0x6080A0, 0xA0C0E0, 0x102030,
                                    0x305070, 0x7090B0, 0xFFFFFF, 0x406080};

// A frame with a diagonal pattern of colours 0..colours-1; with a transparent
// index, every fourth diagonal shows through.
TGifFramePlan Pattern(uint16_t l, uint16_t t, uint16_t w, uint16_t h, int seed, int colours = 7,
                      int transparent = -1, uint8_t disposal = 0) {
    TGifFramePlan f;
    f.Left = l;
    f.Top = t;
    f.Width = w;
    f.Height = h;
    f.Transparent = transparent;
    f.Disposal = disposal;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int index = (x * 3 + y * 5 + seed) % colours;
            if (transparent >= 0) {
                if ((x + y + seed) % 4 == 0) index = transparent;
                else if (index == transparent) index = (index + 1) % colours;
            }
            f.Pixels.push_back(uint8_t(index));
        }
    return f;
}

TGifFramePlan WithLocalMap(TGifFramePlan f) {
    f.LocalMap = kLocal;
    return f;
}

TGifFramePlan Interlaced(TGifFramePlan f) {
    f.Interlaced = true;
    return f;
}

TGifFramePlan WithoutControl(TGifFramePlan f) {
    f.Control = false;
    return f;
}

struct TSynthetic {
    const char* Name;
    TGifPlan Plan;
};

std::vector<TSynthetic> SyntheticCases() {
    std::vector<TSynthetic> cases;
    {
        // Composite mode: every disposal (3 on the second frame only, which
        // keeps the mode), transparency on the global and on a local map, an
        // interlaced frame, a frame without control block, one reaching past
        // the screen.
        TGifPlan s;
        s.Width = 24;
        s.Height = 16;
        s.GlobalMap = kGlobal;
        s.Frames = {Pattern(0, 0, 24, 16, 0, 8, -1, 1),
                    Pattern(3, 2, 8, 6, 1, 7, 5, 3),
                    WithLocalMap(Pattern(10, 4, 9, 7, 2, 8, 3, 2)),
                    Interlaced(Pattern(2, 8, 12, 7, 3, 7, 6, 0)),
                    WithoutControl(Pattern(14, 0, 6, 5, 4)),
                    Pattern(0, 0, 24, 16, 5, 8, 2, 1),
                    Pattern(18, 10, 10, 9, 6, 7, 4, 2),
                    Interlaced(WithLocalMap(Pattern(1, 1, 5, 14, 7, 8)))};
        cases.push_back({"composite: disposals 0-3, transparency, local maps, interlacing, past the screen", s});
    }
    {
        // No global colour table: every frame brings its own.
        TGifPlan s;
        s.Width = 16;
        s.Height = 14;
        s.Frames = {WithLocalMap(Pattern(0, 0, 16, 14, 0, 8)),
                    WithLocalMap(Pattern(4, 2, 8, 8, 1, 8, 6, 2)),
                    WithLocalMap(Pattern(6, 6, 10, 8, 2, 8, 0, 1))};
        s.Frames[2].LocalMap = {0xFFFFFF, 0x0000FF, 0x00FF00, 0xFF0000, 0x123456, 0x654321, 0x00A0A0, 0xA000A0};
        cases.push_back({"no global colour table", s});
    }
    {
        // Frame 0 covers only part of the screen; the rest stays white.
        TGifPlan s;
        s.Width = 20;
        s.Height = 16;
        s.GlobalMap = kGlobal;
        s.Frames = {Pattern(4, 3, 8, 6, 0, 7),
                    Pattern(0, 0, 6, 5, 1, 7, 3, 0),
                    Pattern(10, 8, 10, 8, 2, 7, 0, 2),
                    Pattern(12, 2, 4, 4, 3)};
        cases.push_back({"frame 0 smaller than the screen", s});
    }
    {
        // Separate frames: restore to previous from the third frame on.
        TGifPlan s;
        s.Width = 20;
        s.Height = 16;
        s.GlobalMap = kGlobal;
        s.Frames = {Pattern(0, 0, 20, 16, 0, 8, 7, 1),
                    Pattern(2, 2, 6, 6, 1, 7, 3, 1),
                    Pattern(8, 4, 7, 6, 2, 7, 5, 3),
                    Pattern(1, 9, 5, 5, 3),
                    WithLocalMap(Pattern(9, 5, 6, 6, 4, 8, 2, 3)),
                    Pattern(12, 8, 8, 8, 5, 7, 0, 1)};
        cases.push_back({"separate frames: restore to previous", s});
    }
    {
        // Separate frames with a frame restored to the background.
        TGifPlan s;
        s.Width = 20;
        s.Height = 16;
        s.GlobalMap = kGlobal;
        s.Frames = {Pattern(0, 0, 20, 16, 0, 8, -1, 1),
                    Pattern(2, 2, 8, 8, 1, 7, 4, 2),
                    Pattern(10, 3, 6, 6, 2, 7, -1, 3),
                    Pattern(4, 6, 6, 6, 3, 7, 1, 1)};
        cases.push_back({"separate frames: restore to background", s});
    }
    return cases;
}

}  // namespace

TEST_F(PlayerCheck, SyntheticGifsPlayAsBrowsersShowThem) {
    QV_REQUIRE_PLAYER();
    std::vector<TCase> cases;
    for (const TSynthetic& s : SyntheticCases()) {
        ASSERT_GE(s.Plan.Height, kMinStageHeight) << s.Name;
        TCase c;
        c.Name = s.Name;
        c.Gif = (Root / ("synthetic-" + std::to_string(cases.size()) + ".gif")).string();
        WriteGif(c.Gif, s.Plan);
        c.Expected = Composite(s.Plan.Width, s.Plan.Height, Describe(s.Plan));
        cases.push_back(std::move(c));
    }
    ConvertPlayCompare(cases);
}

// A frame whose every pixel is the transparent index shows nothing, so the
// picture beneath it stays as it was: 1 x 1, 1 x n and n x 1 frames at the
// screen's edges, in both layering modes (a restore to previous on the third
// frame selects the separate frames). So does a frame declared without area.
TEST_F(PlayerCheck, FramesOfNothingShowWhatIsBeneath) {
    QV_REQUIRE_PLAYER();
    struct TShape {
        const char* Name;
        uint16_t Left, Top, Width, Height;
    };
    const TShape shapes[] = {
        {"1 x 1 at the corner", 0, 0, 1, 1},
        {"1 x 9 at the left edge", 0, 2, 1, 9},
        {"9 x 1 at the top edge", 3, 0, 9, 1},
        // Declared 0 wide or high: widened to the screen when loaded, with
        // no data and no transparency, yet it draws nothing.
        {"0 x 9 declared", 0, 2, 0, 9},
        {"9 x 0 declared", 3, 0, 9, 0},
    };
    std::vector<TCase> cases;
    for (const TShape& shape : shapes)
        for (bool separate : {false, true}) {
            TGifPlan s;
            s.Width = 16;
            s.Height = 14;
            s.GlobalMap = kGlobal;
            TGifFramePlan clear = SolidFrame(shape.Left, shape.Top, shape.Width, shape.Height, 6);
            clear.Transparent = shape.Width && shape.Height ? 6 : -1;
            clear.Disposal = 1;
            s.Frames = {Pattern(0, 0, 16, 14, 1, 6, -1, 1), clear,
                        Pattern(10, 8, 4, 4, 2, 6, -1, separate ? 3 : 1), clear};
            TCase c;
            c.Name = std::string(shape.Name) + (separate ? ", separate frames" : ", composite");
            c.Gif = (Root / ("clear-" + std::to_string(cases.size()) + ".gif")).string();
            WriteGif(c.Gif, s);
            c.Expected = Composite(s.Width, s.Height, Describe(s));
            cases.push_back(std::move(c));
        }
    ConvertPlayCompare(cases);
}

TEST_F(PlayerCheck, SharedGifsPlayAsBrowsersShowThem) {
    QV_REQUIRE_TESTDATA();
    QV_REQUIRE_PLAYER();
    const char* const files[] = {
        "gif/pillow/dispose_bgnd_transparency.gif",  // restore to background, frame 0 narrower than the screen
        "gif/pillow/dispose_prev.gif",               // restore to previous: separate frames
        "gif/peterdn-gif-test-suite/gifs/animated_transparent_frame_norestore_loop.gif",  // local maps, transparency
        "gif/peterdn-gif-test-suite/gifs/animated_loop_interlaced.gif",                   // interlaced
        "gif/pillow/first_frame_transparency.gif",   // interlaced transparent frame 0 inside a wider screen
        "gif/wuffs/animated-red-blue.gif",           // transparency on the global map
    };
    std::vector<TCase> cases;
    for (const char* file : files) {
        TCase c;
        c.Name = file;
        c.Gif = TestDataPath(file);
        TGIFImage gif;
        gif.LoadFromFile(c.Gif);
        ASSERT_GE(gif.GetHeight(), kMinStageHeight) << file;
        c.Expected = Composite(gif.GetWidth(), gif.GetHeight(), Describe(gif));
        cases.push_back(std::move(c));
    }
    ConvertPlayCompare(cases);
}
