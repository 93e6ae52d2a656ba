// Plays a DefineShape2 rectangle with a clipped bitmap fill in an
// independent player (Ruffle, through the shared swfrender tool) and checks
// every pixel of the frame. Skips when the tool, Chromium or ImageMagick is
// not installed.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "swf/SWFBitmaps.h"
#include "swf/SWFDisplayList.h"
#include "swf/SWFShapes.h"
#include "swf/SWFStreams.h"
#include "swf/ZLibStreams.h"
#include "tests/support/Player.h"
#include "tests/support/ScratchDir.h"

using namespace qv;
using qv::test::TScratchDir;
namespace fs = std::filesystem;

namespace {


// Stage size in pixels; the raw frame read back must hold exactly 40 * 30 * 3 = 3600 bytes.
constexpr int kStageW = 40, kStageH = 30;             // pixels
constexpr int kBitmapW = 4, kBitmapH = 3;
constexpr int kLeft = 8, kTop = 6, kZoom = 5;         // rectangle: 20 x 15 pixels at (8, 6)
// Expected colours of the 4 x 3 bitmap, row by row. Each entry is written into the bitmap and
// later expected as a 5 x 5 block of stage pixels, and all twelve colours differ, so a block
// shifted by one shows up as a mismatch.
const TSWFRGBRec kPixels[kBitmapH][kBitmapW] = {
    {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}},
    {{0, 255, 255}, {255, 0, 255}, {0, 0, 0}, {128, 64, 32}},
    {{10, 200, 90}, {250, 128, 5}, {60, 60, 60}, {200, 10, 120}},
};

// Bitmap 1, shape 2 (the rectangle, as the converter draws a frame) placed
// at depth 1, one frame.
class TRectangleMovie : public TBasedSWFStream {
public:
    TRectangleMovie() : TBasedSWFStream(0, 0, kStageW, kStageH, 12.0f, true) { SetVersion(6); }

    // Writes the tags in dependency order: the bitmap before the shape that fills with it, the
    // shape before the PlaceObject2 that places it, then ShowFrame and End.
    void MakeStream() override {
        TBitsEngine e(BodyStream());

        // Format 5 pixels: A, R, G, B per pixel, zlib-compressed.
        TMemoryStream packed;
        {
            // The compressor lives in its own scope and Finish runs before packed.Bytes() is read,
            // so all compressed output is in packed when the bitmap takes it.
            TZCompressionStream z(packed);
            for (const auto& row : kPixels)
                for (const TSWFRGBRec& p : row) {
                    // Alpha comes first and is always 255, so every pixel is opaque and the
                    // rendered colour equals the table entry, with no blending against the white
                    // stage.
                    const uint8_t argb[4] = {255, p.R, p.G, p.B};
                    z.WriteBuffer(argb, 4);
                }
            z.Finish();
        }
        TSWFDefineBitsLossless bitmap;
        bitmap.SetCharacterID(1);
        bitmap.SetBitmapFormat(kSWFBitmap24);
        bitmap.SetWidth(kBitmapW);
        bitmap.SetHeight(kBitmapH);
        bitmap.SetData(packed.Bytes());
        bitmap.WriteToStream(e);

        // At 20 twips per pixel, x0 = 8 * 20 = 160, y0 = 6 * 20 = 120, w = 4 * 5 * 20 = 400 and h
        // = 3 * 5 * 20 = 300, so the shape covers pixel columns 8..27 and rows 6..20.
        const int32_t x0 = kLeft * 20, y0 = kTop * 20;
        const int32_t w = kBitmapW * kZoom * 20, h = kBitmapH * kZoom * 20;
        TSWFDefineShape3 shape;
        // A DefineShape3 object that emits the DefineShape2 tag code; with HasAlpha off, its fills
        // are written without alpha.
        shape.SetTagID(tagDefineShape2);
        shape.SetHasAlpha(false);
        shape.SetShapeID(2);
        shape.Bounds().SetRect(Rect(x0, y0, x0 + w, y0 + h));
        auto fill = std::make_unique<TSWFImageFill>();
        fill->SetBitmapID(1);
        // Fitted as the converter fits a frame: scale + 15/4096, -5 twips.
        constexpr float kFitScaleNudge = 15.0f / 4096.0f;
        // Before the nudge, each bitmap pixel maps to 400 / 4 = 100 by 300 / 3 = 100 twips, which
        // is one 5 x 5 block of screen pixels.
        fill->Matrix().SetScale(float(w) / kBitmapW + kFitScaleNudge, float(h) / kBitmapH + kFitScaleNudge);
        fill->Matrix().SetTranslate(x0 - 5, y0 - 5);
        shape.FillStyles().push_back(std::move(fill));
        // Moves the pen to (160, 120) and selects fill style 1, the single image fill (style
        // indices count from 1).
        auto start = std::make_unique<TSWFStyleChangeRecord>();
        start->SetFillStyle1(1);
        start->SetDeltaX(x0);
        start->SetDeltaY(y0);
        start->SetStateMoveTo(true);
        shape.Records().push_back(std::move(start));
        // The four edges trace the rectangle right, down, left and up, and end back at (160, 120),
        // so the outline closes.
        shape.Records().push_back(std::make_unique<TSWFStraightEdgeRecord>(w, 0));
        shape.Records().push_back(std::make_unique<TSWFStraightEdgeRecord>(0, h));
        shape.Records().push_back(std::make_unique<TSWFStraightEdgeRecord>(-w, 0));
        shape.Records().push_back(std::make_unique<TSWFStraightEdgeRecord>(0, -h));
        shape.Records().push_back(std::make_unique<TSWFEndShapeRecord>());
        shape.WriteToStream(e);

        TSWFPlaceObject2 place;
        place.SetDepth(1);
        place.SetCharacterID(2);
        // Called only for its effect; the returned matrix is not changed.
        place.GetMatrix();
        place.WriteToStream(e);
        TSWFShowFrame().WriteToStream(e);
        TSWFEnd().WriteToStream(e);
        // Matches the single ShowFrame written above.
        SetFrameCount(1);
    }
};

// Wraps a path in single quotes for the shell command lines below; this works only for paths that
// contain no single quote.
std::string Quoted(const fs::path& p) { return "'" + p.string() + "'"; }

}  // namespace

TEST(SWFShapesRender, BitmapFilledRectangleCoversExactlyItsPixels) {
    QV_REQUIRE_PLAYER();
    // command -v returns non-zero when no convert executable is on the PATH.
    if (std::system("command -v convert >/dev/null 2>&1") != 0) GTEST_SKIP() << "ImageMagick not installed";

    TScratchDir scratch("shape-render");
    const fs::path& dir = scratch.Dir();
    TRectangleMovie movie;
    movie.MakeStream();
    movie.SaveToFile((dir / "rect.swf").string());

    // Renders rect.swf into the out directory and captures the tool's output in render.log; a
    // non-zero status fails the test and prints that log.
    const qv::test::TPlayerRun render =
        qv::test::RunPlayerTool("render", {(dir / "rect.swf").string(), (dir / "out").string()}, dir / "render.log");
    ASSERT_EQ(render.Status, 0) << render.Log;
    // Converts the first rendered frame to headerless 8-bit RGB, three bytes per pixel in row
    // order, so the size check and the indexing below need no image parser.
    const std::string toRaw = "convert " + Quoted(dir / "out" / "frame-0001.png") +
                              " -depth 8 rgb:" + Quoted(dir / "frame.rgb");
    ASSERT_EQ(std::system(toRaw.c_str()), 0);
    std::ifstream raw(dir / "frame.rgb", std::ios::binary);
    const std::string pixels((std::istreambuf_iterator<char>(raw)), std::istreambuf_iterator<char>());
    ASSERT_EQ(pixels.size(), size_t(kStageW * kStageH * 3));

    int wrong = 0;
    for (int y = 0; y < kStageH; ++y)
        for (int x = 0; x < kStageW; ++x) {
            // Maps a stage pixel to its bitmap cell by integer division: x = 13 gives (13 - 8) / 5
            // = 1, x = 27 gives 3, and x = 28 gives 4, which is outside. Division truncates toward
            // zero, so x = 7 gives (7 - 8) / 5 = 0; that is why the inside test also checks x >=
            // kLeft.
            const int bx = (x - kLeft) / kZoom, by = (y - kTop) / kZoom;
            const bool inside = x >= kLeft && y >= kTop && bx < kBitmapW && by < kBitmapH;
            // Pixels outside the rectangle must show the white stage background.
            const TSWFRGBRec want = inside ? kPixels[by][bx] : TSWFRGBRec{255, 255, 255};
            const size_t i = size_t(y * kStageW + x) * 3;
            const TSWFRGBRec got{uint8_t(pixels[i]), uint8_t(pixels[i + 1]), uint8_t(pixels[i + 2])};
            // Every mismatch is counted, but only the first five are reported, so a badly shifted
            // frame does not flood the log.
            if (!(got == want) && ++wrong <= 5)
                ADD_FAILURE() << "pixel (" << x << ", " << y << "): got " << int(got.R) << ","
                              << int(got.G) << "," << int(got.B) << " want " << int(want.R)
                              << "," << int(want.G) << "," << int(want.B);
        }
    EXPECT_EQ(wrong, 0);
    // Calls Keep on the scratch directory when any pixel differed or when QV_KEEP_RENDER is set in
    // the environment.
    if (wrong != 0 || std::getenv("QV_KEEP_RENDER")) scratch.Keep();
}
