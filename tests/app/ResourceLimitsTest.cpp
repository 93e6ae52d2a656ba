/*
 * Checks the pixel limits that guard a conversion. GIFs are built from plans and loaded from
 * memory through Load. StageOverLimit and PicturesOverLimit must then return an exact reason text,
 * or an empty string when the count is within the limit. LimitGifPixels is checked for how it sets
 * the loader's own bounds. Each limit tested against a count here is inclusive: a count equal to
 * the limit passes.
 */
#include <gtest/gtest.h>

#include "app/ResourceLimits.h"
#include "gif/GIFImage.h"
#include "platform/Stream.h"
#include "tests/support/GifBuilder.h"

using namespace qv;
using namespace qv::test;

namespace {

// Loads the plan's bytes from a memory stream while the vector is still in scope. The no-op OnWarn
// drops any warnings the loader raises about these small hand-built files.
void Load(TGIFImage& gif, const TGifPlan& plan) {
    const std::vector<uint8_t> bytes = BuildGif(plan);
    TBytesStream stream(bytes.data(), int64_t(bytes.size()));
    gif.OnWarn = [](TPersistent*, TGIFSeverity, const std::string&) {};
    gif.LoadFromStream(stream);
}

}  // namespace

// The stage is the screen, or frame 0's extent for a dimension the screen
// gives as 0: a frame placed far off a zero-width screen makes a wide stage.
TEST(ResourceLimits, StageIsCheckedAsTheCompositorMakesIt) {
    // Worked numbers: 30 x 20 = 600 passes a limit of 600 and fails 599. A zero width takes frame
    // 0's right edge, 5000 + 2 = 5002, and 5002 x 20 = 100040 is over 20000. A zero height takes
    // 998 + 2 = 1000, and 20 x 1000 = 20000 equals the limit, so no reason is given.
    struct Case {
        const char* name;
        uint16_t width, height;
        TGifFramePlan first;
        int64_t limit;
        std::string reason;
    } cases[] = {
        {"screen fits", 30, 20, SolidFrame(0, 0, 2, 2, 0), 600, ""},
        {"screen over", 30, 20, SolidFrame(0, 0, 2, 2, 0), 599, "stage (30 x 20 pixels) is over the limit of 599 pixels"},
        {"zero width takes frame 0's right edge", 0, 20, SolidFrame(5000, 0, 2, 2, 0), 20000,
         "stage (5002 x 20 pixels) is over the limit of 20000 pixels"},
        {"zero height takes frame 0's bottom edge", 20, 0, SolidFrame(0, 998, 2, 2, 0), 20000, ""},
        {"both zero", 0, 0, SolidFrame(65000, 65000, 2, 2, 0), DefaultMaxPixels,
         "stage (65002 x 65002 pixels) is over the limit of 268435456 pixels"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TGifPlan plan;
        plan.Width = c.width;
        plan.Height = c.height;
        plan.GlobalMap = {RGBColor(0, 0, 0), RGBColor(255, 255, 255)};
        plan.Frames = {c.first};
        TGIFImage gif;
        Load(gif, plan);
        EXPECT_EQ(StageOverLimit(gif, c.limit), c.reason);
    }
}

TEST(ResourceLimits, LoaderTakesTheLimitWithinItsOwnBound) {
    TGIFImage gif;
    // A limit above MaxMaxPixels is clamped to MaxMaxPixels; one below it is taken as given.
    LimitGifPixels(gif, 12345);
    EXPECT_EQ(gif.MaxPixels(), 12345);
    LimitGifPixels(gif, DefaultMaxPixels * 4);
    EXPECT_EQ(gif.MaxPixels(), MaxMaxPixels);
    EXPECT_EQ(DefaultMaxPixels, int64_t(16384) * 16384);
}

// The pictures a movie would be made of: one per frame with pixels, of the
// stage's size when frames are composited onto the stage, else of the
// frame's own size.
TEST(ResourceLimits, PicturesOfAllFramesAreCountedBeforeAnyIsMade) {
    TGifPlan plan;
    plan.Width = 100;
    plan.Height = 50;
    plan.GlobalMap = {RGBColor(0, 0, 0), RGBColor(255, 255, 255)};
    // Stage pictures: 3 x (100 x 50) = 15000 pixels. Own sizes: 1 x 1 + 20 x 10 + 3 x 3 = 210. In
    // both cases the limit one below the sum is refused.
    plan.Frames = {SolidFrame(0, 0, 1, 1, 0), SolidFrame(10, 10, 20, 10, 1), SolidFrame(0, 0, 3, 3, 0)};
    TGIFImage gif;
    Load(gif, plan);
    struct Case {
        bool stagePictures;
        int64_t limit;
        std::string reason;
    } cases[] = {
        {true, 15000, ""},
        {true, 14999, "pictures of 3 frames: 15000 pixels in all, over the limit of 14999"},
        {false, 210, ""},
        {false, 209, "pictures of 3 frames: 210 pixels in all, over the limit of 209"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PicturesOverLimit(gif, c.stagePictures, c.limit), c.reason) << c.limit;
    EXPECT_EQ(DefaultMaxTotalPixels, 4 * DefaultMaxPixels);
}

TEST(ResourceLimits, LoaderTakesTheTotalLimit) {
    TGIFImage gif;
    LimitGifPixels(gif, 1000, 5000);
    EXPECT_EQ(gif.MaxPixels(), 1000);
    EXPECT_EQ(gif.MaxTotalPixels(), 5000);
    // Leaving out the total resets it to the default, even after an earlier call set 5000.
    LimitGifPixels(gif, 1000);
    EXPECT_EQ(gif.MaxTotalPixels(), DefaultMaxTotalPixels);
}
