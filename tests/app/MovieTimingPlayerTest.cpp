// Movies of --timing browser, read back from the written file and played by
// an independent player: GIFs of mixed delays, with delays of 0 and 1
// hundredth (shown for 10), frames without a graphic control extension
// (10; one of them declared without area), and frames that repeat the one before, which the optimiser removes
// (their time goes to the frame before). The file's frame rate and
// ShowFrame runs are checked against the times a browser shows the frames;
// the player is looked at at chosen times. The player part skips when node,
// Chromium or the SWF test player is missing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/GifConverter.h"
#include "app/MovieTiming.h"
#include "tests/app/TimedPlayback.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/SwfDump.h"

namespace fs = std::filesystem;
using namespace qv;
using namespace qv::test;

namespace {

constexpr int R = 0, G = 1, B = 2, Y = 3;
const std::vector<TColor> kColours = {RGBColor(255, 0, 0), RGBColor(0, 255, 0), RGBColor(0, 0, 255),
                                      RGBColor(255, 255, 0)};

constexpr int kNoArea = -1;  // a frame whose descriptor gives it no area

struct TTimedFrame {
    int Colour;  // or kNoArea
    int Delay;  // hundredths; -1: no graphic control extension
};

struct TTimingCase {
    const char* Name;
    std::vector<TTimedFrame> Frames;
    int Period;                      // hundredths per movie frame
    std::vector<int> Runs;           // ShowFrames of each frame shown
    std::vector<int> BrowserStarts;  // hundredths, of each frame shown
    int BrowserTotal;                // hundredths
    std::vector<int> ShotTimes;      // ms of movie time
    std::vector<int> Shown;          // colour at each shot
};

const TTimingCase kCases[] = {
    // Browser delays 100, 10, 10, 80, 150, 100: a period of 10; the repeated
    // yellow frame is removed and its 150 go to the yellow before it.
    {"mixed",
     {{R, 100}, {G, 0}, {B, 1}, {Y, 80}, {Y, 150}, {R, 100}},
     10,
     {10, 1, 1, 23, 10},
     {0, 100, 110, 120, 350},
     450,
     {500, 1050, 1150, 2350, 4000, 5000, 5550, 6850},
     {R, G, B, Y, R, R, G, Y}},
    // A common divisor of 1: the shortest period, 2 hundredths; starts 0,
    // 97, 100, 201 go to the nearest movie frames 0, 49, 50, 101 of 150.
    {"ceiling",
     {{R, 97}, {G, 3}, {B, 101}, {Y, 99}},
     2,
     {49, 1, 51, 49},
     {0, 97, 100, 201},
     300,
     {490, 1510, 2510, 3490},
     {R, B, Y, R}},
    // No graphic control extension (10), a repeated last frame removed.
    {"tail",
     {{R, 50}, {G, -1}, {B, 70}, {B, 30}},
     10,
     {5, 1, 10},
     {0, 50, 60},
     160,
     {250, 1100, 1850},
     {R, B, R}},
    // A frame declared without area and without a control block draws
    // nothing for the 10 hundredths a browser gives it: red lasts 60.
    {"noarea",
     {{R, 50}, {kNoArea, -1}, {B, 50}},
     10,
     {6, 5},
     {0, 60},
     110,
     {300, 800, 1400},
     {R, B, R}},
};

TGifPlan PlanOf(const TTimingCase& c) {
    TGifPlan plan;
    plan.Width = plan.Height = kTimedStage;
    plan.GlobalMap = kColours;
    for (const TTimedFrame& f : c.Frames) {
        TGifFramePlan frame = f.Colour == kNoArea ? SolidFrame(0, 0, kTimedStage, 0, 0)
                                                  : SolidFrame(0, 0, kTimedStage, kTimedStage, uint8_t(f.Colour));
        if (f.Delay < 0)
            frame.Control = false;
        else
            frame.Delay = uint16_t(f.Delay);
        plan.Frames.push_back(frame);
    }
    return plan;
}

TGifConverterOptions BrowserTiming() {
    TGifConverterOptions options;
    options.Timing = TMovieTiming::Browser;
    return options;
}

// The file against the browser's times: the rate is the period's, each run
// starts within one movie frame of its frame's browser start, and the movie
// lasts the browser's total within one movie frame.
void ExpectBrowserSchedule(const TMovieFile& movie, const TTimingCase& c) {
    EXPECT_EQ(movie.Rate, 100 * 256 / c.Period) << c.Name;
    const std::vector<int> runs = movie.ShowFrameRuns();
    EXPECT_EQ(runs, c.Runs) << c.Name;
    const double period = 100.0 * 256.0 / movie.Rate;  // hundredths, as the file says
    double start = 0;
    for (size_t k = 0; k < runs.size() && k < c.BrowserStarts.size(); ++k) {
        EXPECT_LE(std::abs(start - c.BrowserStarts[k]), period) << c.Name << " frame shown " << k;
        start += runs[k] * period;
    }
    EXPECT_LE(std::abs(movie.FrameCount * period - c.BrowserTotal), period) << c.Name;
    EXPECT_LE(std::abs(start - c.BrowserTotal), period) << c.Name;
}

}  // namespace

TEST(MovieTimingFile, RateAndShowFramesFollowTheBrowser) {
    TScratchDir scratch("timing-file");
    for (const TTimingCase& c : kCases) {
        WriteGif(scratch.Path(std::string(c.Name) + ".gif"), PlanOf(c));
        TGifConverter converter(BrowserTiming());
        ASSERT_TRUE(converter.Convert(scratch.Path(std::string(c.Name) + ".gif"),
                                      scratch.Path(std::string(c.Name) + ".swf")))
            << c.Name;
        ExpectBrowserSchedule(ReadMovie(scratch.Path(std::string(c.Name) + ".swf")), c);
    }
}

class MovieTimingTimedTest : public TimedPlayerTest {};

// The same movies in the player: at each time the frame the browser shows
// then, the next pass included (the movies loop).
TEST_F(MovieTimingTimedTest, PlayerShowsTheBrowsersFrameAtItsTime) {
    std::vector<TTimedPage> pages;
    for (const TTimingCase& c : kCases) {
        ASSERT_TRUE(Convert(c.Name, PlanOf(c), BrowserTiming())) << c.Name;
        ExpectBrowserSchedule(ReadMovie((Dir / (std::string(c.Name) + ".swf")).string()), c);
        pages.push_back({c.Name, c.ShotTimes});
    }
    const auto shots = Play(pages);
    for (const TTimingCase& c : kCases) {
        const auto it = shots.find(c.Name);
        ASSERT_NE(it, shots.end()) << c.Name;
        EXPECT_EQ(ShotColours(it->second, kColours), c.Shown) << c.Name << DescribeShots(it->second);
    }
}
