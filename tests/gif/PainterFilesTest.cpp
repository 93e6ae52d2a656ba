// The painter against the shared GIF files: drawn over white, its first
// pass shows the same pictures, for the same times, as the browser-like
// compositor of GIFAnimation.h (which also starts white and restores to
// white). Files with frames the two treat differently on purpose are left
// out: empty frames (the painter ends its pass there), disposal methods 4
// to 7 (the painter does not draw those frames), and frames without colours
// of their own or global ones (the compositor paints them black, the frame
// bitmap borrows the image's palette or cannot be built).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "gif/GIFException.h"
#include "gif/GIFExtensions.h"
#include "gif/GIFImage.h"
#include "gif/GIFPainter.h"
#include "tests/gif/GIFAnimation.h"
#include "tests/gif/GIFTestSupport.h"
#include "tests/support/ManualEventLoop.h"
#include "tests/support/TestData.h"

using namespace qv;
using namespace qv::test;
namespace fs = std::filesystem;

namespace {

// Files above this size would be left out to keep the run short under the
// sanitizers; the largest shared file is 0.75 MB.
constexpr uintmax_t MaxFileSize = 1024 * 1024;

std::vector<TColor> Pixels(const TBitmap& Bitmap) {
    std::vector<TColor> pixels;
    pixels.reserve(size_t(Bitmap.Width()) * size_t(Bitmap.Height()));
    for (int32_t y = 0; y < Bitmap.Height(); ++y)
        for (int32_t x = 0; x < Bitmap.Width(); ++x) pixels.push_back(Bitmap.Canvas().Pixels(x, y));
    return pixels;
}

bool PaintedAlike(TGIFImage& Image) {
    const int n = Image.SubImages().Count();
    if (n < 2) return false;
    // A screen without area shows nothing at all.
    if (Image.GetWidth() <= 0 || Image.GetHeight() <= 0) return false;
    for (int i = 0; i < n; ++i) {
        TGIFSubImage* f = Image.SubImages().SubImage(i);
        if (f->IsEmpty()) return false;
        if (f->GraphicControl() && f->GraphicControl()->DisposalMethod() > 3) return false;
        if (f->LocalColorMap().Count() == 0 && Image.GlobalColorMap().Count() == 0) return false;
    }
    return true;
}

TEST(GIFPainterFiles, FirstPassShowsTheBrowserPictures) {
    QV_REQUIRE_TESTDATA();
    TManualEventLoop loop;
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(TestDataPath("gif")))
        if (entry.is_regular_file() && entry.path().extension() == ".gif" && entry.file_size() <= MaxFileSize)
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    int compared = 0;
    for (const fs::path& path : files) {
        SCOPED_TRACE(path.string());
        TLoaded l;
        try {
            l.Load(ReadFileBytes(path.string()));
        } catch (const GIFException&) {
            continue;
        }
        TGIFImage& image = l.Image;
        if (!PaintedAlike(image)) continue;
        const TAnimation expected = Compose(image);

        // The first pass, frame by frame, as the painter shows it.
        TAnimation shown;
        int frames = 0;
        image.OnFrameDone = [&](TGIFPainter* painter) {
            if (++frames > image.SubImages().Count()) return;
            TGIFSubImage* f = image.SubImages().SubImage(painter->FrameIndex());
            const uint64_t picture = Hash(Pixels(*image.PaintBitmap()));
            shown.Final = picture;
            const uint64_t time = f->GraphicControl() ? f->GraphicControl()->DelayTime() : 0;
            if (time == 0) return;
            if (!shown.Timeline.empty() && shown.Timeline.back().Picture == picture)
                shown.Timeline.back().Time += time;
            else
                shown.Timeline.push_back({picture, time});
        };
        TBitmap screen;
        screen.SetSize(image.GetWidth(), image.GetHeight());  // white
        try {
            image.Draw(screen.Canvas(), TRect{0, 0, image.GetWidth(), image.GetHeight()});
        } catch (const GIFException&) {
            continue;  // no colours to draw with
        }
        while (frames < image.SubImages().Count() && loop.AdvanceToNextTimer() >= 0) {
        }
        image.StopPainters();
        if (shown.Timeline.size() == 1) shown.Timeline.clear();
        EXPECT_EQ(frames >= image.SubImages().Count(), true);
        EXPECT_EQ(shown, expected);
        ++compared;
    }
    EXPECT_GT(compared, 0);
    RecordProperty("compared", compared);
}

}  // namespace
