// Movies played at their own rate by an independent player (Ruffle on a
// page written by --html, in headless Chromium, through timed_shots.mjs),
// the stage read at chosen times of the movie. The page's clock is moved on
// by the script, so the machine's load cannot make the player fall behind;
// tests still place the times in the middle of long frames, away from the
// player's own rounding of frame times to its animation steps. One browser
// plays every page of a call, one page after the other.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "app/GifConverter.h"
#include "platform/Types.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/GifBuilder.h"

namespace qv::test {

// Stage of the timed movies, pixels (square).
constexpr int kTimedStage = 16;

struct TTimedShot {
    int Time = 0;          // ms of movie time, as asked
    int Clock = 0;         // ms of movie time when the stage was read
    TColor Colour = 0;     // at the stage centre, as 0xBBGGRR
    bool Uniform = false;  // every stage pixel has that colour
};

struct TTimedPage {
    std::string Name;        // movie file name in the test folder, NAME.swf
    std::vector<int> Times;  // ms of movie time, from the first picture on
};

class TimedPlayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HasTool("node") || !HasTool("chromium")) GTEST_SKIP() << "node or chromium is not installed";
        const char* home = std::getenv("SWFRENDER_HOME");
        if (!home || !std::filesystem::exists(std::filesystem::path(home) / "node_modules/playwright-core"))
            GTEST_SKIP() << "SWFRENDER_HOME with playwright-core is not set";
        const std::filesystem::path ruffle = std::filesystem::path(home) / "node_modules/@ruffle-rs/ruffle";
        if (!std::filesystem::exists(ruffle / "ruffle.js")) GTEST_SKIP() << "no Ruffle player in " << home;
        if (const char* old = std::getenv("QV_RUFFLE_DIR")) FOldRuffle = old, FHadRuffle = true;
        ::setenv("QV_RUFFLE_DIR", ruffle.string().c_str(), 1);
        FSetRuffle = true;
        Dir = std::filesystem::temp_directory_path() / ("qv-timed-" + std::to_string(getpid()));
        std::filesystem::remove_all(Dir);
        std::filesystem::create_directories(Dir);
    }
    void TearDown() override {
        if (FSetRuffle) {
            if (FHadRuffle) ::setenv("QV_RUFFLE_DIR", FOldRuffle.c_str(), 1);
            else ::unsetenv("QV_RUFFLE_DIR");
        }
        if (!Dir.empty() && !HasFailure() && !std::getenv("QV_KEEP_RENDER")) std::filesystem::remove_all(Dir);
    }

    // Converts plan to NAME.swf with its page; false when it failed.
    bool Convert(const std::string& name, const TGifPlan& plan, TGifConverterOptions options) {
        WriteGif((Dir / (name + ".gif")).string(), plan);
        options.HtmlPage = true;
        TGifConverter converter(options);
        return converter.Convert((Dir / (name + ".gif")).string(), (Dir / (name + ".swf")).string());
    }

    // Plays the pages in one browser; the shots of each page by name, empty
    // (with a test failure) when the browser did not run.
    std::map<std::string, std::vector<TTimedShot>> Play(const std::vector<TTimedPage>& pages) {
        const std::filesystem::path script = std::filesystem::path(QV_SOURCE_ROOT) / "tests/app/timed_shots.mjs";
        std::vector<std::string> args = {"node", script.string(), Dir.string(), std::to_string(kTimedStage),
                                         std::to_string(kTimedStage)};
        for (const TTimedPage& p : pages) {
            std::string times;
            for (int t : p.Times) times += (times.empty() ? "" : ",") + std::to_string(t);
            args.push_back(p.Name + ".html=" + times);
        }
        const std::filesystem::path out = Dir / "shots.txt", log = Dir / "shots.log";
        std::map<std::string, std::vector<TTimedShot>> shots;
        const int status = RunTool(args, out, log);
        EXPECT_EQ(status, 0) << ReadTextFile(log);
        if (status != 0) return shots;
        std::istringstream lines(ReadTextFile(out));
        std::string page, colour;
        TTimedShot s;
        int uniform = 0;
        while (lines >> page >> s.Time >> s.Clock >> colour >> uniform) {
            const unsigned long rgb = std::stoul(colour, nullptr, 16);
            s.Colour = TColor(((rgb >> 16) & 0xFF) | (rgb & 0xFF00) | ((rgb & 0xFF) << 16));
            s.Uniform = uniform != 0;
            shots[page.substr(0, page.size() - 5)].push_back(s);
        }
        return shots;
    }

    std::filesystem::path Dir;

private:
    std::string FOldRuffle;
    bool FHadRuffle = false, FSetRuffle = false;
};

// Text for a failure: what each shot saw, and when.
inline std::string DescribeShots(const std::vector<TTimedShot>& shots) {
    std::ostringstream text;
    for (const TTimedShot& s : shots)
        text << " [" << s.Time << " ms: read at " << s.Clock << " ms, colour " << std::hex << s.Colour
             << std::dec << (s.Uniform ? "" : " (not uniform)") << "]";
    return text.str();
}

// The colours the shots saw, each as the nearest of `palette` (its index),
// or -1 when none is within a few steps of every channel.
inline std::vector<int> ShotColours(const std::vector<TTimedShot>& shots, const std::vector<TColor>& palette) {
    std::vector<int> seen;
    for (const TTimedShot& s : shots) {
        int found = -1;
        for (size_t k = 0; k < palette.size(); ++k) {
            bool near = true;
            for (int shift = 0; shift < 24; shift += 8)
                near = near && std::abs(int((s.Colour >> shift) & 0xFF) - int((palette[k] >> shift) & 0xFF)) <= 8;
            if (near) found = int(k);
        }
        seen.push_back(found);
    }
    return seen;
}

}  // namespace qv::test
