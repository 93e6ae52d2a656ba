// The actions that end a pass of a --loop movie, played by an independent
// player on frame 3 of a four-frame movie: with passes left the movie goes
// on to frame 4; after the last pass it stays on frame 3. Frame 1 may set
// the counter as if passes were already done. Then whole converted movies
// played at their own rate, looked at at chosen times. Skips when the player
// or ImageMagick is missing.
#include <gtest/gtest.h>

#include "app/MovieLoop.h"
#include "swf/actions/SWFActionPush.h"
#include "tests/app/TimedPlayback.h"
#include "tests/swf/actions/ActionMovie.h"

using namespace qv;
using namespace qv::test;

namespace {

TFrameTags PassMovie(int passes, int donePasses) {
    return [passes, donePasses](int frame, TBitsEngine& e) {
        if (donePasses > 0)
            ActionsOn(0, [donePasses](TSWFActionList& l) {
                auto& p = l.Add<TSWFActionPush>();
                p.AddValue(std::string(kPassCounterName));
                p.AddValue(int32_t(donePasses));
                l.Add<TSWFActionSetVariable>();
            })(frame, e);
        ActionsOn(2, [passes](TSWFActionList& l) { BuildPassActions(l, passes); })(frame, e);
    };
}

class MovieLoopPlayerTest : public ActionMoviePlayer {};

}  // namespace

TEST_F(MovieLoopPlayerTest, PassCounterDecidesToStop) {
    const struct {
        const char* name;
        int passes, done;
        int frame3, frame4;
    } rows[] = {
        {"first of two passes", 2, 0, kBlue, kYellow},
        {"second of two passes", 2, 1, kBlue, kNotReached},
        {"one pass", 1, 0, kBlue, kNotReached},
        {"second of three passes", 3, 1, kBlue, kYellow},
    };
    for (const auto& r : rows) {
        const std::array<int, 4> shown = Played(r.name, PassMovie(r.passes, r.done));
        EXPECT_EQ(shown[2], r.frame3) << r.name;
        EXPECT_EQ(shown[3], r.frame4) << r.name;
    }
}

// --loop movies played at their own rate: a GIF of red, green and blue,
// each shown 100 hundredths (10 movie frames of 1/12 s, so 833 ms; a pass
// 2500 ms), screenshots in the middle of the frames. Loop count 2 plays
// two passes and stays on blue; loop count 0 plays on; a GIF without a loop
// extension plays once.
class MovieLoopTimedTest : public TimedPlayerTest {};

TEST_F(MovieLoopTimedTest, PassesPlayedAtTheirTimes) {
    const std::vector<TColor> colours = {RGBColor(255, 0, 0), RGBColor(0, 255, 0), RGBColor(0, 0, 255)};
    constexpr int R = 0, G = 1, B = 2;
    auto plan = [&](bool loop, uint16_t count) {
        TGifPlan p;
        p.Width = p.Height = kTimedStage;
        p.GlobalMap = colours;
        for (uint8_t k = 0; k < 3; ++k) {
            p.Frames.push_back(SolidFrame(0, 0, kTimedStage, kTimedStage, k));
            p.Frames.back().Delay = 100;
        }
        p.Loop = loop;
        p.LoopCount = count;
        return p;
    };
    // The middle of GIF frame j counted over the passes (j = 3 * pass + frame).
    auto middle = [](int j) { return j * 2500 / 3 + 417; };
    const struct {
        const char* name;
        bool loop;
        uint16_t count;
        std::vector<int> frames;  // j of each shot
        std::vector<int> shown;
    } rows[] = {
        {"twice", true, 2, {0, 2, 3, 4, 5, 6, 7, 10}, {R, B, R, G, B, B, B, B}},
        {"forever", true, 0, {0, 3, 5, 6, 7, 11}, {R, R, B, R, G, B}},
        {"once", false, 0, {0, 1, 2, 3, 4, 7}, {R, G, B, B, B, B}},
    };
    std::vector<TTimedPage> pages;
    for (const auto& r : rows) {
        TGifConverterOptions options;
        options.Loop = true;
        ASSERT_TRUE(Convert(r.name, plan(r.loop, r.count), options)) << r.name;
        TTimedPage page{r.name, {}};
        for (int j : r.frames) page.Times.push_back(middle(j));
        pages.push_back(page);
    }
    const auto shots = Play(pages);
    for (const auto& r : rows) {
        const auto it = shots.find(r.name);
        ASSERT_NE(it, shots.end()) << r.name;
        EXPECT_EQ(ShotColours(it->second, colours), r.shown) << r.name << DescribeShots(it->second);
    }
}
