#include <gtest/gtest.h>

#include <filesystem>
#include <numeric>
#include <unistd.h>

#include "app/BatchCli.h"
#include "app/GifConverter.h"
#include "app/MovieTiming.h"
#include "gif/GIFImage.h"
#include "gif/GIFSubImage.h"
#include "platform/Stream.h"
#include "swf/SWFObject.h"
#include "swf/SWFTools.h"
#include "tests/support/GifBuilder.h"
#include "tests/support/ScratchDir.h"
#include "tests/support/SwfDump.h"
#include "tests/support/TestData.h"

namespace fs = std::filesystem;
using namespace qv;
using namespace qv::test;

namespace {

using Bytes = std::vector<uint8_t>;

TGifPlan WithDelays(const std::vector<int>& delays) {
    TGifPlan plan;
    plan.Width = 4;
    plan.Height = 4;
    plan.GlobalMap = {clBlack, clWhite, 0x0000FF, 0x00FF00};
    for (size_t k = 0; k < delays.size(); ++k) {
        TGifFramePlan f = SolidFrame(0, 0, 4, 4, uint8_t(k % 4));
        if (delays[k] < 0)
            f.Control = false;
        else
            f.Delay = uint16_t(delays[k]);
        plan.Frames.push_back(f);
    }
    return plan;
}

void Load(TGIFImage& gif, const TGifPlan& plan) {
    const Bytes bytes = BuildGif(plan);
    TBytesStream s(bytes.data(), int64_t(bytes.size()));
    gif.LoadFromStream(s);
}

}  // namespace

// Delays of 0 and 1 hundredth (and none) show for 10 hundredths.
TEST(MovieTiming, BrowserDelays) {
    TGIFImage gif;
    Load(gif, WithDelays({0, 1, 2, 7, -1}));
    const int expected[] = {10, 10, 2, 7, 10};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(BrowserDelay(*gif.SubImages().SubImage(i)), expected[i]) << i;
}

TEST(MovieTiming, PeriodsAndFrameCounts) {
    const struct {
        std::vector<int> delays;
        int period;
        std::vector<int> counts;
    } rows[] = {
        {{10, 10, 10}, 10, {1, 1, 1}},
        {{20, 0, 50}, 10, {2, 1, 5}},          // 0 shows as 10
        {{3, 6, 3}, 3, {1, 2, 1}},
        {{500, 1000}, 100, {5, 10}},           // at most 1 s per movie frame
        // gcd 1: the ceiling of 50 fps; starts 0, 3, 7 of 12 go to the
        // nearest movie frames 0, 2, 4 of 6.
        {{3, 4, 5}, 2, {2, 2, 2}},
        {{2, 3}, 2, {1, 2}},
    };
    for (const auto& r : rows) {
        TGIFImage gif;
        Load(gif, WithDelays(r.delays));
        TBrowserTiming timing(gif);
        EXPECT_EQ(timing.Period(), r.period);
        EXPECT_EQ(timing.FrameCounts(gif), r.counts);
        EXPECT_FLOAT_EQ(timing.FrameRate(), 100.0f / float(r.period));
    }
}

// Frames the optimiser drops (here a frame that repeats the one before,
// cropped to nothing) hand their time to the frame before.
TEST(MovieTiming, DroppedFramesKeepTheirTime) {
    TGifPlan plan = WithDelays({10, 3, 3, 10});
    plan.Frames[2] = plan.Frames[1];
    plan.Frames[1].Transparent = 3;
    plan.Frames[2].Transparent = 3;
    plan.Frames[2].Delay = 3;
    TGIFImage gif;
    Load(gif, plan);
    TBrowserTiming timing(gif);
    gif.Optimize(optAll, 0, 0, 8);
    EXPECT_EQ(gif.SubImages().Count(), 3);
    const std::vector<int> counts = timing.FrameCounts(gif);
    int movieFrames = 0;
    for (int c : counts) movieFrames += c;
    EXPECT_EQ(timing.Total(), 26);
    EXPECT_LE(std::abs(movieFrames * timing.Period() - timing.Total()), timing.Period());
}

namespace {

// The movie the converter writes with browser timing, read back from the
// file: its rate is the period's, it has a run of ShowFrames for each frame
// shown, each run starts within one movie frame of its frame's browser
// start, and the movie lasts the browser's total within one movie frame.
// `gif` is the file as loaded and optimised, `timing` taken before that.
// The converter makes frames declared without area transparent before it
// optimises (so they show nothing but keep their time), which `gif` did
// not: with such frames the runs are not matched to frames of `gif`. A
// movie in which no frame shows anything has no frames and no time.
void ExpectConvertedSchedule(const fs::path& file, const TGIFImage& gif, const TBrowserTiming& timing,
                             bool withoutArea, const TScratchDir& scratch) {
    TGifConverterOptions options;
    options.Timing = TMovieTiming::Browser;
    options.Threads = 1;
    TGifConverter converter(options);
    converter.Gif().OnWarn = [](TPersistent*, TGIFSeverity, const std::string&) {};
    const std::string movieFile = scratch.Path("movie.swf");
    try {
        if (!converter.Convert(file.string(), movieFile)) return;
    } catch (const std::exception&) {
        return;  // refused by the converter, as other tests check
    }
    const TMovieFile movie = ReadMovie(movieFile);
    const int p = timing.Period();
    EXPECT_NEAR(movie.Rate, 25600.0 / p, 1.0) << file;
    const double period = 25600.0 / movie.Rate;  // hundredths, as the file says
    std::vector<int64_t> starts;
    for (int i = 0; i < gif.SubImages().Count(); ++i) {
        const TGIFSubImage* f = gif.SubImages().SubImage(i);
        if (!f->IsEmpty()) starts.push_back(starts.empty() ? 0 : timing.StartOf(f));
    }
    const std::vector<int> runs = movie.ShowFrameRuns();
    EXPECT_EQ(movie.FrameCount, std::accumulate(runs.begin(), runs.end(), 0)) << file;
    if (runs.empty()) return;
    if (!withoutArea) {
        ASSERT_EQ(runs.size(), starts.size()) << file;
    }
    double start = 0;
    for (size_t k = 0; k < runs.size(); ++k) {
        if (!withoutArea && starts[k] >= 0) {
            EXPECT_LE(std::abs(start - double(starts[k])), period) << file << " frame shown " << k;
        }
        start += runs[k] * period;
    }
    EXPECT_LE(std::abs(start - double(timing.Total())), period) << file;
}

}  // namespace

// Every shared GIF: the movie's total time is the browser's within one
// movie frame, and each frame shown starts within one movie frame of its
// browser start; the same read back from the converted file.
TEST(MovieTiming, SharedFilesKeepBrowserTime) {
    QV_REQUIRE_TESTDATA();
    TScratchDir scratch("timing-sweep");
    int checked = 0;
    for (const auto& entry : fs::recursive_directory_iterator(TestDataPath("gif"))) {
        if (entry.path().extension() != ".gif") continue;
        TGIFImage gif;
        gif.OnWarn = [](TPersistent*, TGIFSeverity, const std::string&) {};
        try {
            gif.LoadFromFile(entry.path().string());
        } catch (const std::exception&) {
            continue;
        }
        TBrowserTiming timing(gif);
        bool withoutArea = false;
        for (int i = 0; i < gif.SubImages().Count(); ++i)
            withoutArea = withoutArea || gif.SubImages().SubImage(i)->DeclaredWithoutArea();
        try {
            if (gif.SubImages().Count() >= 2) gif.Optimize(optAll, 0, 0, 8);
        } catch (const std::exception&) {
            continue;
        }
        const std::vector<int> counts = timing.FrameCounts(gif);
        const int p = timing.Period();
        int64_t movieTime = 0;
        bool first = true;
        for (int i = 0; i < gif.SubImages().Count(); ++i) {
            const TGIFSubImage* f = gif.SubImages().SubImage(i);
            if (f->IsEmpty()) continue;
            const int64_t browserStart = timing.StartOf(f);
            if (!first && browserStart >= 0) {
                EXPECT_LE(std::abs(movieTime - browserStart), p) << entry.path() << " frame " << i;
            }
            first = false;
            movieTime += int64_t(counts[size_t(i)]) * p;
        }
        if (movieTime > 0) {
            EXPECT_LE(std::abs(movieTime - timing.Total()), p) << entry.path();
        }
        ExpectConvertedSchedule(entry.path(), gif, timing, withoutArea, scratch);
        ++checked;
    }
    EXPECT_GT(checked, 0);
}

// The converter's movie: the frame rate and ShowFrame runs of browser
// timing; classic timing is the default.
TEST(MovieTiming, ConvertedMovie) {
    const fs::path dir = fs::temp_directory_path() / ("qv-timing-" + std::to_string(getpid()));
    fs::create_directories(dir);
    WriteGif((dir / "a.gif").string(), WithDelays({2, 0, 5}));
    auto convert = [&](TMovieTiming timing, const std::string& name) {
        TGifConverterOptions options;
        options.Timing = timing;
        TGifConverter converter(options);
        EXPECT_TRUE(converter.Convert((dir / "a.gif").string(), (dir / name).string()));
        TMemoryStream s;
        s.LoadFromFile((dir / name).string());
        return s.Bytes();
    };
    auto rateAndRuns = [](const Bytes& swf) {
        TBytesStream s(swf.data(), int64_t(swf.size()));
        TBitsEngine e(s);
        s.SetPosition(8);
        e.ReadRect();
        e.FlushBits(false);
        std::vector<int> runs;
        const uint16_t rate = e.ReadWord();
        e.ReadWord();
        bool inRun = false;
        while (e.Remaining() > 0) {
            const TSWFTagHeader h = ReadTagHeader(e);
            e.ReadBytes(h.Length);
            if (h.TagID == tagShowFrame) {
                if (!inRun) runs.push_back(0);
                ++runs.back();
            }
            inRun = h.TagID == tagShowFrame;
        }
        return std::make_pair(rate, runs);
    };
    // Starts 0, 2, 12 of 17 hundredths at 50 fps: movie frames 0, 1, 6 of 9.
    const auto browser = rateAndRuns(convert(TMovieTiming::Browser, "b.swf"));
    EXPECT_EQ(browser.first, 50 * 256);
    EXPECT_EQ(browser.second, std::vector<int>({1, 5, 3}));
    const auto classic = rateAndRuns(convert(TMovieTiming::Classic, "c.swf"));
    EXPECT_EQ(classic.first, 12 * 256);
    EXPECT_EQ(convert(TMovieTiming::Classic, "c.swf"), [&] {
        TGifConverter converter;
        converter.Convert((dir / "a.gif").string(), (dir / "d.swf").string());
        TMemoryStream s;
        s.LoadFromFile((dir / "d.swf").string());
        return s.Bytes();
    }());
    fs::remove_all(dir);
}

TEST(MovieTiming, CommandLineOption) {
    EXPECT_TRUE(ParseBatchArguments({"--timing", "browser", "a.gif"}).BrowserTiming);
    EXPECT_TRUE(ParseBatchArguments({"--timing=browser", "a.gif"}).BrowserTiming);
    EXPECT_FALSE(ParseBatchArguments({"--timing", "classic", "a.gif"}).BrowserTiming);
    EXPECT_FALSE(ParseBatchArguments({"a.gif"}).BrowserTiming);
    EXPECT_THROW(ParseBatchArguments({"--timing", "fast", "a.gif"}), EUsageError);
    EXPECT_NE(BatchUsage().find("--timing"), std::string::npos);
}
