// Compact movies read back from their bytes and played by a small display
// list model here (bitmaps of DefineBitsLossless/Lossless2, rectangles with a
// bitmap or solid fill, PlaceObject2, RemoveObject/RemoveObject2, ShowFrame,
// drawn over white in depth order): every movie frame shows the stage it was
// built from, and a compact movie of a shared GIF shows at every frame what
// the default movie shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <zlib.h>

#include "app/CompactMovie.h"
#include "app/GifConverter.h"
#include "movie/FlashMovie.h"
#include "movie/FlashShape.h"
#include "platform/Bitmap.h"
#include "swf/SWFObject.h"
#include "tests/support/GifBuilder.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/SwfDump.h"
#include "tests/support/TestData.h"

namespace fs = std::filesystem;
using namespace qv;
using namespace qv::test;

namespace {

using Bytes = std::vector<uint8_t>;

// Bits of a record, most significant first (RECT, MATRIX).
class TBitCursor {
public:
    TBitCursor(const Bytes& b, size_t pos) : FBytes(b), FBit(pos * 8) {}
    uint32_t U(int n) {
        uint32_t v = 0;
        for (int k = 0; k < n; ++k, ++FBit) {
            if (FBit / 8 >= FBytes.size()) throw std::runtime_error("record past the tag");
            v = v << 1 | ((FBytes[FBit / 8] >> (7 - FBit % 8)) & 1);
        }
        return v;
    }
    int32_t S(int n) {
        const uint32_t v = U(n);
        return n > 0 && (v >> (n - 1)) ? int32_t(v | ~((uint32_t(1) << n) - 1)) : int32_t(v);
    }
    size_t BytePos() const { return (FBit + 7) / 8; }

private:
    const Bytes& FBytes;
    size_t FBit;
};

uint16_t U16(const Bytes& b, size_t pos) {
    if (pos + 2 > b.size()) throw std::runtime_error("field past the tag");
    return uint16_t(b[pos] | b[pos + 1] << 8);
}

// Rectangles of a shape filled by one fill style.
struct TFillArea {
    int BitmapId = -1;      // -1: solid
    uint32_t Solid = 0;     // opaque RGB
    int32_t Tx = 0, Ty = 0; // the bitmap fill's translation, twips
    std::vector<std::array<int32_t, 4>> Rects;  // x0, y0, x1, y1 in twips
};

struct TCharacter {
    int W = 0, H = 0;
    std::vector<uint32_t> Argb;  // premultiplied, a bitmap's pixels
    std::vector<TFillArea> Areas;  // a shape's fills
};

struct TPlaced {
    uint16_t Id = 0;
    int32_t X = 0, Y = 0;  // twips
};

// Plays a movie's tags one ShowFrame at a time.
class TModelPlayer {
public:
    explicit TModelPlayer(const std::string& file) : FMovie(ReadMovie(file)) {
        FW = (FMovie.Frame.XMax - FMovie.Frame.XMin) / 20;
        FH = (FMovie.Frame.YMax - FMovie.Frame.YMin) / 20;
    }
    int Width() const { return FW; }
    int Height() const { return FH; }
    size_t Placed() const { return FList.size(); }
    int MaxDepth() const { return FList.empty() ? 0 : FList.rbegin()->first; }
    std::map<uint16_t, int> BitmapFormats;  // bitmap id -> tag code * 16 + format
    // Fill styles of the shape with most, of the shapes read so far.
    size_t MostFills() const {
        size_t most = 0;
        for (const auto& [id, c] : FChars) most = std::max(most, c.Areas.size());
        return most;
    }

    // Runs to the next ShowFrame; false at the end.
    bool Step() {
        for (; FPos < FMovie.Tags.size(); ++FPos) {
            const TTag& t = FMovie.Tags[FPos];
            const Bytes& b = t.Body;
            switch (t.Code) {
                case tagShowFrame: ++FPos; return true;
                case tagDefineBitsLossless:
                case tagDefineBitsLossless2: Bitmap(t.Code, b); break;
                case tagDefineShape:
                case tagDefineShape2:
                case tagDefineShape3: Shape(t.Code, b); break;
                case tagPlaceObject2: Place(b); break;
                case tagRemoveObject: FList.erase(U16(b, 2)); break;
                case tagRemoveObject2: FList.erase(U16(b, 0)); break;
                default: break;
            }
        }
        return false;
    }

    // The screen over white, 0xRRGGBB per pixel.
    std::vector<uint32_t> Picture() const {
        std::vector<uint32_t> out(size_t(FW) * FH, 0xFFFFFF);
        for (const auto& [depth, p] : FList)
            for (const TFillArea& area : FChars.at(p.Id).Areas)
                for (const auto& r : area.Rects) Draw(out, p, area, r);
        return out;
    }

private:
    // One rectangle of a fill, in stage pixels; a bitmap's pixel is blended
    // over what is there, premultiplied.
    void Draw(std::vector<uint32_t>& out, const TPlaced& p, const TFillArea& area,
              const std::array<int32_t, 4>& r) const {
        const TCharacter* bitmap = area.BitmapId >= 0 ? &FChars.at(uint16_t(area.BitmapId)) : nullptr;
        // The bitmap's corner lies kImageFillShift twips up and left of a pixel corner.
        const int ox = (p.X + area.Tx + kImageFillShift) / 20, oy = (p.Y + area.Ty + kImageFillShift) / 20;
        for (int sy = std::max(0, (p.Y + r[1]) / 20); sy < std::min(FH, (p.Y + r[3]) / 20); ++sy)
            for (int sx = std::max(0, (p.X + r[0]) / 20); sx < std::min(FW, (p.X + r[2]) / 20); ++sx) {
                uint32_t& d = out[size_t(sy) * FW + sx];
                if (!bitmap) {
                    d = area.Solid;
                    continue;
                }
                const int bx = sx - ox, by = sy - oy;
                if (bx < 0 || by < 0 || bx >= bitmap->W || by >= bitmap->H)
                    throw std::runtime_error("fill rectangle outside its bitmap");
                const uint32_t s = bitmap->Argb[size_t(by) * bitmap->W + bx];
                const uint32_t a = s >> 24;
                uint32_t blended = 0;
                for (int c = 0; c < 3; ++c) {
                    const uint32_t sc = (s >> (8 * c)) & 0xFF, dc = (d >> (8 * c)) & 0xFF;
                    blended |= std::min<uint32_t>(255, sc + dc * (255 - a) / 255) << (8 * c);
                }
                d = blended;
            }
    }

    void Bitmap(uint16_t code, const Bytes& b) {
        TCharacter c;
        const uint16_t id = U16(b, 0);
        const uint8_t format = b.at(2);
        c.W = U16(b, 3);
        c.H = U16(b, 5);
        const bool alpha = code == tagDefineBitsLossless2;
        size_t pos = 7;
        int colours = 0;
        if (format == 3) colours = b.at(pos++) + 1;
        const size_t stride = format == 3 ? (size_t(c.W) + 3) & ~size_t(3) : size_t(c.W) * 4;
        Bytes raw(size_t(colours) * (alpha ? 4 : 3) + stride * c.H);
        uLongf size = uLongf(raw.size());
        if (uncompress(raw.data(), &size, b.data() + pos, uLong(b.size() - pos)) != Z_OK || size != raw.size())
            throw std::runtime_error("bad bitmap payload");
        std::vector<uint32_t> palette;
        for (int k = 0; k < colours; ++k) {
            const uint8_t* e = &raw[size_t(k) * (alpha ? 4 : 3)];
            palette.push_back(uint32_t(alpha ? e[3] : 255) << 24 | e[0] << 16 | e[1] << 8 | e[2]);
        }
        const uint8_t* pixels = raw.data() + size_t(colours) * (alpha ? 4 : 3);
        for (int y = 0; y < c.H; ++y)
            for (int x = 0; x < c.W; ++x) {
                const uint8_t* p = pixels + size_t(y) * stride + (format == 3 ? x : 4 * x);
                if (format == 3) c.Argb.push_back(palette.at(*p));
                else c.Argb.push_back(uint32_t(alpha ? p[0] : 255) << 24 | p[1] << 16 | p[2] << 8 | p[3]);
            }
        BitmapFormats[id] = code * 16 + format;
        FChars[id] = std::move(c);
    }

    // Fill styles (solid, or a bitmap with the picture's scale), no line
    // styles, and paths of straight edges each read as the rectangle it
    // bounds, filled by its fill style 1.
    void Shape(uint16_t code, const Bytes& b) {
        TCharacter c;
        const uint16_t id = U16(b, 0);
        TBitCursor bits(b, 2);
        const int n = int(bits.U(5));
        for (int k = 0; k < 4; ++k) bits.S(n);  // bounds
        size_t pos = bits.BytePos();
        int count = b.at(pos++);
        if (count == 0xFF && code != tagDefineShape) {
            count = U16(b, pos);
            pos += 2;
        }
        if (count < 1) throw std::runtime_error("shape without fill");
        std::vector<TFillArea> fills(static_cast<size_t>(count));
        for (TFillArea& fill : fills) {
            const uint8_t type = b.at(pos++);
            if (type == 0) {
                fill.Solid = uint32_t(b.at(pos)) << 16 | b.at(pos + 1) << 8 | b.at(pos + 2);
                pos += code == tagDefineShape3 ? 4 : 3;
                continue;
            }
            if (type < 0x40 || type > 0x43) throw std::runtime_error("unexpected fill");
            fill.BitmapId = U16(b, pos);
            TBitCursor matrix(b, pos + 2);
            if (!matrix.U(1)) throw std::runtime_error("bitmap fill without scale");
            const int sn = int(matrix.U(5));
            const int32_t scale = int32_t(std::lround((20.0 + kFitScaleNudge) * 65536));
            if (matrix.S(sn) != scale || matrix.S(sn) != scale) throw std::runtime_error("bitmap fill of another scale");
            if (matrix.U(1)) throw std::runtime_error("rotated bitmap fill");
            const int tn = int(matrix.U(5));
            fill.Tx = matrix.S(tn);
            fill.Ty = matrix.S(tn);
            pos = matrix.BytePos();
        }
        if (b.at(pos++) != 0) throw std::runtime_error("shape with line styles");
        const uint8_t styleBits = b.at(pos++);
        const int fillBits = styleBits >> 4, lineBits = styleBits & 15;
        TBitCursor records(b, pos);
        int32_t x = 0, y = 0;
        int fill1 = 0;
        bool open = false;
        std::array<int32_t, 4> path{};
        auto close = [&] {
            if (open && fill1 > 0) fills.at(size_t(fill1 - 1)).Rects.push_back(path);
            open = false;
        };
        for (;;) {
            if (records.U(1) == 0) {
                const uint32_t flags = records.U(5);
                if (flags == 0) break;
                if (flags & 0x10) throw std::runtime_error("new styles in a shape");
                close();
                if (flags & 0x01) {
                    const int mn = int(records.U(5));
                    x = records.S(mn);
                    y = records.S(mn);
                }
                if ((flags & 0x02) && records.U(fillBits) != 0) throw std::runtime_error("fill style 0 used");
                if (flags & 0x04) fill1 = int(records.U(fillBits));
                if (flags & 0x08) records.U(lineBits);
                continue;
            }
            if (records.U(1) == 0) throw std::runtime_error("curved edge");
            const int en = int(records.U(4)) + 2;
            if (!open) path = {x, y, x, y};
            open = true;
            if (records.U(1)) {
                x += records.S(en);
                y += records.S(en);
            } else if (records.U(1)) {
                y += records.S(en);
            } else {
                x += records.S(en);
            }
            path = {std::min(path[0], x), std::min(path[1], y), std::max(path[2], x), std::max(path[3], y)};
        }
        close();
        c.Areas = std::move(fills);
        FChars[id] = std::move(c);
    }

    void Place(const Bytes& b) {
        const uint8_t flags = b.at(0);
        const uint16_t depth = U16(b, 1);
        size_t pos = 3;
        TPlaced p = (flags & 1) && FList.count(depth) ? FList[depth] : TPlaced{};
        if (flags & 2) {
            p.Id = U16(b, pos);
            pos += 2;
        }
        if (flags & 4) {
            TBitCursor bits(b, pos);
            if (bits.U(1)) {
                const int n = int(bits.U(5));
                if (bits.S(n) != 65536 || bits.S(n) != 65536) throw std::runtime_error("scaled placement");
            }
            if (bits.U(1)) throw std::runtime_error("rotated placement");
            const int n = int(bits.U(5));
            p.X = bits.S(n);
            p.Y = bits.S(n);
        }
        FList[depth] = p;
    }

    TMovieFile FMovie;
    int FW = 0, FH = 0;
    size_t FPos = 0;
    std::map<uint16_t, TCharacter> FChars;
    std::map<uint16_t, TPlaced> FList;
};

// A stage of w x h filled by fill(x, y) -> 0xRRGGBB.
template <class F>
void Fill(TBitmap& stage, F fill) {
    for (int y = 0; y < stage.Height(); ++y)
        for (int x = 0; x < stage.Width(); ++x) {
            const uint32_t c = fill(x, y);
            uint8_t* p = stage.ScanLine(y) + 3 * x;
            p[0] = uint8_t(c);
            p[1] = uint8_t(c >> 8);
            p[2] = uint8_t(c >> 16);
        }
}

class CompactMovie : public ::testing::Test {
protected:
    void TearDown() override {
        if (HasFailure()) Scratch.Keep();
    }

    // Builds a movie of the stages (one frame each), saves it and plays it
    // back, checking every frame; returns the saved file.
    std::string BuildAndPlay(const std::vector<std::vector<uint32_t>>& stages, int w, int h,
                             TCompactSettings settings = {}) {
        TFlashMovie movie(0, 0, w * 20, h * 20, 12.0f, false);
        movie.SetPixelUnits(true);
        movie.SetVersion(6);
        TCompactMovieBuilder builder(movie, w, h, settings);
        TBitmap stage;
        stage.SetPixelFormat(TPixelFormat::pf24bit);
        stage.SetSize(w, h);
        for (const auto& pixels : stages) {
            Fill(stage, [&](int x, int y) { return pixels[size_t(y) * w + x]; });
            builder.AddStage(stage);
            EXPECT_LE(builder.ObjectsOnScreen(), settings.MaxObjects);
            movie.ShowFrame();
        }
        Defined = builder.PicturesDefined();
        movie.MakeStream();
        const std::string file = (Scratch.Dir() / ("movie-" + std::to_string(++Count) + ".swf")).string();
        movie.SaveToFile(file);
        TModelPlayer player(file);
        for (size_t k = 0; k < stages.size(); ++k) {
            EXPECT_TRUE(player.Step()) << "frame " << k;
            EXPECT_TRUE(player.Picture() == stages[k]) << "frame " << k;
            EXPECT_LE(int(player.Placed()), settings.MaxObjects) << "frame " << k;
            EXPECT_LE(player.MaxDepth(), settings.MaxDepth) << "frame " << k;
        }
        Formats = player.BitmapFormats;
        MostFills = player.MostFills();
        return file;
    }

    TScratchDir Scratch{"compact"};
    int Count = 0;
    int Defined = 0;
    std::map<uint16_t, int> Formats;
    size_t MostFills = 0;  // fill styles of the shape with most
};

constexpr int kW = 40, kH = 30;

std::vector<uint32_t> Solid(uint32_t c) { return std::vector<uint32_t>(size_t(kW) * kH, c); }

// The stage with a w x h block at (l, t) of fill(x, y).
template <class F>
std::vector<uint32_t> With(std::vector<uint32_t> s, int l, int t, int w, int h, F fill) {
    for (int y = t; y < t + h; ++y)
        for (int x = l; x < l + w; ++x) s[size_t(y) * kW + x] = fill(x, y);
    return s;
}

uint32_t Many(int x, int y) { return uint32_t(x * 7919 + y * 104729) & 0xFFFFFF; }

TEST_F(CompactMovie, EveryFrameShowsItsStageInTheFewestPictures) {
    std::vector<std::vector<uint32_t>> stages;
    stages.push_back(Solid(0xFFFFFF));                                                       // 0: whole stage
    stages.push_back(With(stages.back(), 4, 4, 5, 6, [](int x, int) { return x % 2 ? 0xFF0000u : 0x00FF00u; }));
    stages.push_back(stages.back());                                                          // 2: no change
    stages.push_back(With(stages.back(), 20, 10, 5, 6, [](int x, int) { return x % 2 ? 0xFF0000u : 0x00FF00u; }));
    stages.push_back(With(stages.back(), 0, 20, 40, 10, Many));                               // 4: > 256, opaque
    auto ring = stages.back();
    for (int y = 2; y < 12; ++y)
        for (int x = 25; x < 35; ++x)
            if (y == 2 || y == 11 || x == 25 || x == 34) ring[size_t(y) * kW + x] = Many(x + 1, y);
    stages.push_back(ring);                                                                    // 5: a ring
    stages.push_back(With(stages.back(), 0, 0, 40, 18, Many));                                 // 6: > 256
    stages.push_back(With(stages.back(), 0, 0, 40, 18,                                         // 7: > 256, holes
                          [](int x, int y) { return (x + y) % 3 ? Many(x + 3, y) : Many(x, y); }));
    BuildAndPlay(stages, kW, kH);

    // 0, 1, 3 (the same picture as 1 at another place, defined once), 4, 5,
    // 6, 7: six pictures.
    EXPECT_EQ(Defined, 6);
    std::map<int, int> kinds;
    for (const auto& [id, kind] : Formats) ++kinds[kind];
    EXPECT_EQ(kinds[tagDefineBitsLossless * 16 + 3], 2);   // the whole white stage, the opaque block
    EXPECT_EQ(kinds[tagDefineBitsLossless2 * 16 + 3], 1);  // the ring with its transparent middle
    EXPECT_EQ(kinds[tagDefineBitsLossless * 16 + 5], 2);   // > 256 colours, opaque (frames 4 and 6)
    EXPECT_EQ(kinds[tagDefineBitsLossless2 * 16 + 5], 1);  // > 256 colours with holes
}

// A change of one channel of one pixel is seen wherever it lies: at each
// place of a pixel among the four compared at once, and past them at the end
// of a row.
TEST_F(CompactMovie, EveryChannelOfEveryPixelIsCompared) {
    constexpr int w = 9, h = 2;
    std::vector<std::vector<uint32_t>> stages{std::vector<uint32_t>(size_t(w) * h, 0x808080)};
    for (int i = 0; i < w * h; ++i)
        for (int channel = 0; channel < 3; ++channel) {
            stages.push_back(stages.back());
            stages.back()[size_t(i)] ^= uint32_t(1) << (8 * channel);
        }
    BuildAndPlay(stages, w, h);
}

// Past the object bound, objects are drawn again by shapes filled with the
// bitmaps they show already. With room for one object only, there is no
// room for such a shape besides the change, and pixels are drawn again in
// pictures.
TEST_F(CompactMovie, ObjectsAndDepthsStayWithinTheirBounds) {
    struct TBounds {
        int Objects, Depth;
        bool Reused;
    };
    // 32: blocks are covered by later ones before 32 are on screen.
    for (const TBounds bounds : {TBounds{1, 2, false}, TBounds{3, 6, true}, TBounds{32, 65535, false}}) {
        SCOPED_TRACE(bounds.Objects);
        std::vector<std::vector<uint32_t>> stages{Solid(0x808080)};
        for (int i = 1; i < 40; ++i)
            stages.push_back(With(stages.back(), i * 7 % 36, i * 5 % 26, 4, 4,
                                  [i](int x, int y) { return uint32_t(i * 0x10203 + x * 3 + y) & 0xFFFFFF; }));
        BuildAndPlay(stages, kW, kH, {bounds.Objects, bounds.Depth});
        EXPECT_EQ(MostFills > 1, bounds.Reused) << MostFills;
    }
}

// A frame disposed of shows again what was under it: the object is removed
// when that leaves fewer pixels to draw than covering it.
TEST_F(CompactMovie, DisposalShownByRemovingTheObject) {
    const auto block = [](int x, int y) { return uint32_t(x * 0x030507 + y * 0x110000) & 0xFFFFFF; };
    const std::vector<uint32_t> back = With(Solid(0x204060), 0, 0, kW, kH, Many);
    std::vector<std::vector<uint32_t>> stages{back, With(back, 4, 4, 6, 6, block), back,
                                              With(back, 20, 15, 6, 6, block),
                                              // The block moves by one pixel: covering is smaller.
                                              With(back, 21, 15, 6, 6, block)};
    TFlashMovie movie(0, 0, kW * 20, kH * 20, 12.0f, false);
    movie.SetPixelUnits(true);
    movie.SetVersion(6);
    TCompactMovieBuilder builder(movie, kW, kH);
    TBitmap stage;
    stage.SetPixelFormat(TPixelFormat::pf24bit);
    stage.SetSize(kW, kH);
    struct TAfter {
        int Objects, Defined;
    };
    const TAfter after[] = {{1, 1}, {2, 2}, {1, 2}, {2, 3}, {3, 4}};
    for (size_t k = 0; k < stages.size(); ++k) {
        Fill(stage, [&](int x, int y) { return stages[k][size_t(y) * kW + x]; });
        builder.AddStage(stage);
        EXPECT_EQ(builder.ObjectsOnScreen(), after[k].Objects) << "frame " << k;
        EXPECT_EQ(builder.PicturesDefined(), after[k].Defined) << "frame " << k;
    }
    BuildAndPlay(stages, kW, kH);
}

// Changes far apart in one frame are pictures of their own, not one
// rectangle holding both.
TEST_F(CompactMovie, DistantChangesArePicturesOfTheirOwn) {
    constexpr int w = 300, h = 200;
    std::vector<uint32_t> back(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) back[size_t(y) * w + x] = Many(x, y);
    std::vector<uint32_t> changed = back;
    for (const TRect& r : {Rect(2, 3, 12, 9), Rect(280, 180, 290, 195)})
        for (int y = r.Top; y < r.Bottom; ++y)
            for (int x = r.Left; x < r.Right; ++x) changed[size_t(y) * w + x] = 0x00FF00u + uint32_t(x);
    BuildAndPlay({back, changed}, w, h);
    EXPECT_EQ(Defined, 3);
    std::vector<std::pair<int, int>> sizes;
    const TMovieFile file = ReadMovie((Scratch.Dir() / ("movie-" + std::to_string(Count) + ".swf")).string());
    for (const TTag& t : file.Tags)
        if (t.Code == tagDefineBitsLossless || t.Code == tagDefineBitsLossless2)
            sizes.emplace_back(t.Body.at(3) | t.Body.at(4) << 8, t.Body.at(5) | t.Body.at(6) << 8);
    EXPECT_EQ(sizes, (std::vector<std::pair<int, int>>{{w, h}, {10, 6}, {10, 15}}));
}

TEST_F(CompactMovie, RejectsBoundsThatCannotHold) {
    TFlashMovie movie(0, 0, 200, 200, 12.0f, false);
    EXPECT_THROW(TCompactMovieBuilder(movie, 10, 10, {0, 10}), std::exception);
    EXPECT_THROW(TCompactMovieBuilder(movie, 10, 10, {4, 4}), std::exception);
    TCompactMovieBuilder builder(movie, 10, 10);
    TBitmap wrong;
    wrong.SetPixelFormat(TPixelFormat::pf24bit);
    wrong.SetSize(10, 11);
    EXPECT_THROW(builder.AddStage(wrong), std::exception);
}
// The same GIF gives the same bytes whether its pictures are compressed on
// one thread or two, and each time it is converted. The GIF has a picture
// recurring, many colours on local maps, disposals 2 and 3, transparency and
// more than 32 changes, so that every path of the builder runs.
TEST_F(CompactMovie, SameBytesWhateverTheThreadsAndEachTime) {
    TGifPlan plan;
    plan.Width = 120;
    plan.Height = 90;
    for (int c = 0; c < 256; ++c) plan.GlobalMap.push_back(RGBColor(uint8_t(c), uint8_t(c * 3), uint8_t(255 - c)));
    TGifFramePlan back = SolidFrame(0, 0, 120, 90, 0);
    for (size_t p = 0; p < back.Pixels.size(); ++p) back.Pixels[p] = uint8_t(p * 7 % 251);
    plan.Frames.push_back(back);
    for (int i = 1; i < 60; ++i) {
        TGifFramePlan f = SolidFrame(uint16_t(i * 37 % 100), uint16_t(i * 23 % 70), 12, 10, uint8_t(i));
        for (size_t p = 0; p < f.Pixels.size(); p += 3) f.Pixels[p] = uint8_t((p + size_t(i) * 5) % 200);
        if (i % 5 == 0) {
            f.LocalMap = plan.GlobalMap;
            std::reverse(f.LocalMap.begin(), f.LocalMap.end());
        }
        if (i % 4 == 1) f.Disposal = 2;
        if (i % 4 == 2) f.Disposal = 3;
        if (i % 3 == 0) f.Transparent = 0;
        if (i % 10 == 0) f = SolidFrame(10, 10, 12, 10, 7);  // the same picture again
        plan.Frames.push_back(f);
    }
    const std::string gif = (Scratch.Dir() / "repeat.gif").string();
    WriteGif(gif, plan);
    std::vector<std::vector<uint8_t>> movies;
    for (const int threads : {1, 2, 2, 1}) {
        TGifConverterOptions options;
        options.Compact = true;
        options.Compressed = true;
        options.Threads = threads;
        const std::string file = (Scratch.Dir() / ("repeat-" + std::to_string(movies.size()) + ".swf")).string();
        TGifConverter converter(options);
        ASSERT_TRUE(converter.Convert(gif, file));
        std::ifstream in(file, std::ios::binary);
        movies.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        ASSERT_FALSE(movies.back().empty());
        EXPECT_TRUE(movies.back() == movies.front()) << "run " << movies.size() << " with " << threads << " threads";
    }
}

// Converts gif both ways; false when the default conversion fails (the
// compact one must then not be tried). Each compact movie frame must show
// what the default movie's frame shows, with at most 32 objects placed, and
// the compact movie must have as many frames.
bool ShowsWhatTheDefaultMovieShows(const fs::path& gif, const fs::path& dir) {
    SCOPED_TRACE(gif.string());
    const std::string a = (dir / "default.swf").string(), b = (dir / "compact.swf").string();
    try {
        TGifConverter plain;
        if (!plain.Convert(gif.string(), a)) return false;
    } catch (const std::exception&) {
        return false;  // not converted by default either
    }
    TGifConverterOptions options;
    options.Compact = true;
    TGifConverter compact(options);
    EXPECT_TRUE(compact.Convert(gif.string(), b));
    TModelPlayer want(a), got(b);
    EXPECT_EQ(got.Width(), want.Width());
    EXPECT_EQ(got.Height(), want.Height());
    if (got.Width() != want.Width() || got.Height() != want.Height()) return true;
    int frame = 0;
    for (bool more = want.Step(); more; more = want.Step(), ++frame) {
        EXPECT_TRUE(got.Step()) << "frame " << frame;
        EXPECT_TRUE(got.Picture() == want.Picture()) << "frame " << frame;
        EXPECT_LE(got.Placed(), 32u) << "frame " << frame;
        if (::testing::Test::HasFailure()) return true;
    }
    EXPECT_FALSE(got.Step()) << "more frames than the default movie";
    return true;
}

// Shared GIFs of every disposal method, transparency, local maps, interlacing
// and frame 0 narrower than the screen.
TEST_F(CompactMovie, SharedGifsShowWhatTheDefaultMovieShows) {
    QV_REQUIRE_TESTDATA();
    int compared = 0;
    for (const char* file : {"gif/pillow/dispose_bgnd_transparency.gif", "gif/pillow/dispose_prev.gif",
                             "gif/pillow/dispose_bgnd.gif", "gif/pillow/dispose_none.gif",
                             "gif/peterdn-gif-test-suite/gifs/animated_transparent_frame_norestore_loop.gif",
                             "gif/peterdn-gif-test-suite/gifs/animated_loop_interlaced.gif",
                             "gif/pillow/first_frame_transparency.gif", "gif/wuffs/animated-red-blue.gif"})
        if (fs::exists(TestDataPath(file))) {
            if (ShowsWhatTheDefaultMovieShows(TestDataPath(file), Scratch.Dir())) ++compared;
            if (HasFailure()) return;
        }
    EXPECT_GT(compared, 0);
}

// Every shared GIF of at most kSweepBytes whose screen has at most
// kSweepPixels, or every one when QV_COMPACT_SWEEP is set in the environment
// (many minutes under the sanitizers: the fuzzers' files have huge screens).
constexpr uintmax_t kSweepBytes = 3 * 1024;
constexpr uint32_t kSweepPixels = 64 * 64;

// Width times height of the logical screen (bytes 6 to 9 of the file), 0
// when the file is too short.
uint32_t ScreenPixels(const fs::path& gif) {
    std::ifstream in(gif, std::ios::binary);
    uint8_t b[10] = {};
    if (!in.read(reinterpret_cast<char*>(b), sizeof b)) return 0;
    return uint32_t(b[6] | b[7] << 8) * uint32_t(b[8] | b[9] << 8);
}

TEST_F(CompactMovie, SharedGifSweepShowsWhatTheDefaultMovieShows) {
    QV_REQUIRE_TESTDATA();
    const bool everything = std::getenv("QV_COMPACT_SWEEP") != nullptr;
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(TestDataPath("gif")))
        if (entry.is_regular_file() && entry.path().extension() == ".gif" &&
            (everything || (entry.file_size() <= kSweepBytes && ScreenPixels(entry.path()) <= kSweepPixels)))
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    int compared = 0;
    for (const fs::path& gif : files) {
        if (ShowsWhatTheDefaultMovieShows(gif, Scratch.Dir())) ++compared;
        if (HasFailure()) return;
    }
    EXPECT_GT(compared, 0);
}

}  // namespace
