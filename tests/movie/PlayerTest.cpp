// Movies written by the builder, played by an independent player (Ruffle
// through the swfrender tool), every frame compared with the picture it
// should show. Skipped when the browser or the tool is not installed.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "MovieTestSupport.h"
#include "movie/FlashMovie.h"
#include "movie/JpegCodec.h"
#include "tests/support/Player.h"
#include "tests/support/TestData.h"

using namespace qv;
using namespace qv::test;

namespace {

// Renders every frame and compares them with expected/frame-NNNN.png.
void ExpectFramesPlay(const TScratchDir& dir, const std::string& swf, const std::string& tolerance) {
    const auto out = dir.Dir() / "rendered";
    const TPlayerRun render = RunPlayerTool("render", {swf, out.string()}, dir.Dir() / "render.log");
    ASSERT_EQ(render.Status, 0) << render.Log;
    const TPlayerRun compare =
        RunPlayerTool("compare", {"--batch", (dir.Dir() / "expected").string(), out.string(), "--tolerance", tolerance},
                      dir.Dir() / "compare.log");
    EXPECT_EQ(compare.Status, 0) << compare.Log;
}

// RGB canvas of the stage, white like the player's.
struct TCanvas {
    int W, H;
    Bytes RGB;
    TCanvas(int w, int h) : W(w), H(h), RGB(size_t(w) * h * 3, 255) {}
    void Put(int x, int y, uint8_t r, uint8_t g, uint8_t b) {
        uint8_t* p = &RGB[(size_t(y) * W + x) * 3];
        p[0] = r;
        p[1] = g;
        p[2] = b;
    }
};

// A 24-bit picture with a colour per pixel that depends on seed.
TBMPReader Picture(int w, int h, int seed) {
    TBMPReader r = MakePicture(w, h, 24);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = r.DisplayRow(y) + x * 3;
            p[0] = uint8_t(seed * 40 + x * 5);       // blue
            p[1] = uint8_t(y * 7 + seed * 11);       // green
            p[2] = uint8_t((x ^ y) * 9 + seed * 3);  // red
        }
    return r;
}

void Draw(TCanvas& c, const TBMPReader& r, int left, int top) {
    for (int y = 0; y < r.Height(); ++y)
        for (int x = 0; x < r.Width(); ++x) {
            const uint8_t* p = r.DisplayRow(y) + x * 3;
            c.Put(left + x, top + y, p[2], p[1], p[0]);
        }
}

// A bitmap rectangle at its own bounds with the fitted fill.
TFlashShape* AddPicture(TFlashMovie& movie, TFlashImage* image, int left, int top) {
    TFlashShape* s = movie.AddRectangle(left, top, left + image->Width(), top + image->Height());
    s->SetImageFill(*image, 1, 1, 1);
    return s;
}

}  // namespace

// Three frames: a picture at depth 1; a second one over it at depth 2; the
// first removed and a third one at depth 3, one picture written as a
// BMP file and added by name.
TEST(MoviePlayer, ThreeBitmapFramesPlayPixelExact) {
    QV_REQUIRE_PLAYER();
    TScratchDir dir;
    const int W = 40, H = 30;
    TFlashMovie movie(0, 0, W, H, 12, true);
    movie.SetVersion(6);
    const TBMPReader a = Picture(W, H, 1), b = Picture(20, 10, 2), c = Picture(10, 12, 3);
    SaveBMP(c, dir.Path("c.bmp"));

    TCanvas expected(W, H);
    std::filesystem::create_directories(dir.Dir() / "expected");
    auto frame = [&](int n) {
        char name[32];
        std::snprintf(name, sizeof name, "frame-%04d.png", n);
        SavePNG((dir.Dir() / "expected" / name).string(), W, H, expected.RGB);
    };

    TFlashShape* sa = AddPicture(movie, movie.AddImageFromBMP(a), 0, 0);
    movie.PlaceObject(sa, 1);
    movie.ShowFrame(1);
    Draw(expected, a, 0, 0);
    frame(1);

    TFlashShape* sb = AddPicture(movie, movie.AddImageFromBMP(b), 5, 4);
    movie.PlaceObject(sb, 2);
    movie.ShowFrame(1);
    Draw(expected, b, 5, 4);
    frame(2);

    TFlashShape* sc = AddPicture(movie, movie.AddImage(dir.Path("c.bmp")), 28, 15);
    movie.RemoveObject(1, nullptr);
    movie.PlaceObject(sc, 3);
    movie.ShowFrame(1);
    expected = TCanvas(W, H);
    Draw(expected, b, 5, 4);
    Draw(expected, c, 28, 15);
    frame(3);

    movie.MakeStream();
    ASSERT_EQ(movie.FrameCount(), 3);
    movie.SaveToFile(dir.Path("movie.swf"));
    ExpectFramesPlay(dir, dir.Path("movie.swf"), "0");
}

// A JPEG file used as it is, and a progressive one re-encoded as baseline:
// the player shows what libjpeg decodes, up to decoder rounding.
TEST(MoviePlayer, JPEGImageShows) {
    QV_REQUIRE_PLAYER();
    const int W = 48, H = 32;
    Bytes rgb(size_t(W) * H * 3);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            uint8_t* p = &rgb[(size_t(y) * W + x) * 3];
            p[0] = uint8_t(x * 5);
            p[1] = uint8_t(y * 7);
            p[2] = uint8_t(128 + x * 2 - y * 3);
        }
    for (bool progressive : {false, true}) {
        SCOPED_TRACE(progressive ? "progressive, converted" : "baseline, as it is");
        TScratchDir dir;
        const std::string jpg = dir.Path("pic.jpg");
        SaveBytes(EncodeTestJPEG(W, H, rgb, progressive), jpg);
        TFlashMovie movie(0, 0, W, H, 12, true);
        movie.SetVersion(6);
        TFlashImage* image = movie.AddImage(jpg);
        if (progressive) {
            image->SetConvertProgressive(true);
            ASSERT_EQ(image->DataState(), dsJPEGEncoded);
        }
        movie.PlaceObject(AddPicture(movie, image, 0, 0), 1);
        movie.ShowFrame(1);
        movie.MakeStream();
        movie.SaveToFile(dir.Path("movie.swf"));

        const Bytes shown = image->PayloadBytes();
        const TJPEGPicture decoded = DecodeJPEG(shown.data(), shown.size());
        std::filesystem::create_directories(dir.Dir() / "expected");
        SavePNG((dir.Dir() / "expected" / "frame-0001.png").string(), W, H, decoded.RGB);
        ExpectFramesPlay(dir, dir.Path("movie.swf"), "6");
    }
}
