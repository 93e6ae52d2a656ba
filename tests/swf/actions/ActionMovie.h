// A four-frame movie for checking actions in an independent player
// (Ruffle through the shared swfrender tool): each frame shows a full-stage
// rectangle, red, green, blue, yellow; tests add tags to the frames. The
// tool stops a movie at the N-th ShowFrame it asks for, each frame in a fresh
// player; a frame the actions skip or stop before is never reached.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <unistd.h>

#include "swf/SWFDisplayList.h"
#include "swf/SWFShapes.h"
#include "swf/SWFStreams.h"
#include "swf/actions/SWFDoAction.h"
#include "tests/support/Player.h"

namespace qv::test {

constexpr int kActionStage = 20;  // pixels, square
inline const TSWFRGBRec kFrameColors[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}};
// What Played gives for a frame: the index of its colour, or one of these.
constexpr int kRed = 0, kGreen = 1, kBlue = 2, kYellow = 3;
constexpr int kNotReached = -1, kOtherPicture = -2;

// Tags a test adds to frame i (0-based) before its ShowFrame.
using TFrameTags = std::function<void(int frame, TBitsEngine& e)>;

class TActionMovie : public TBasedSWFStream {
public:
    explicit TActionMovie(TFrameTags extra, uint8_t version = 6)
        : TBasedSWFStream(0, 0, kActionStage, kActionStage, 12.0f, true), FExtra(std::move(extra)) {
        SetVersion(version);
    }

    void MakeStream() override {
        TBitsEngine e(BodyStream());
        for (int k = 0; k < 4; ++k) {
            TSWFDefineShape shape;
            shape.SetTagID(tagDefineShape2);
            shape.SetShapeID(uint16_t(k + 1));
            const int32_t side = kActionStage * 20;
            shape.Bounds().SetRect(Rect(0, 0, side, side));
            auto fill = std::make_unique<TSWFColorFill>();
            fill->Color().SetRGB(kFrameColors[k]);
            shape.FillStyles().push_back(std::move(fill));
            auto start = std::make_unique<TSWFStyleChangeRecord>();
            start->SetFillStyle1(1);
            start->SetStateMoveTo(true);
            shape.Records().push_back(std::move(start));
            shape.Records().push_back(std::make_unique<TSWFStraightEdgeRecord>(side, 0));
            shape.Records().push_back(std::make_unique<TSWFStraightEdgeRecord>(0, side));
            shape.Records().push_back(std::make_unique<TSWFStraightEdgeRecord>(-side, 0));
            shape.Records().push_back(std::make_unique<TSWFStraightEdgeRecord>(0, -side));
            shape.Records().push_back(std::make_unique<TSWFEndShapeRecord>());
            shape.WriteToStream(e);
        }
        for (int k = 0; k < 4; ++k) {
            TSWFPlaceObject2 place;
            place.SetDepth(1);
            place.SetCharacterID(uint16_t(k + 1));
            place.SetMoveFlag(k > 0);
            place.WriteToStream(e);
            FExtra(k, e);
            TSWFShowFrame().WriteToStream(e);
        }
        TSWFEnd().WriteToStream(e);
        SetFrameCount(4);
    }

private:
    TFrameTags FExtra;
};

// A DoAction of the actions `fill` adds, written when frame i is `at`.
inline TFrameTags ActionsOn(int at, std::function<void(TSWFActionList&)> fill) {
    return [at, fill](int frame, TBitsEngine& e) {
        if (frame != at) return;
        TSWFDoAction tag;
        fill(tag.Actions());
        tag.WriteToStream(e);
    };
}

// Plays the movie once per frame, in a fresh player each time, and gives
// for each frame the colour at the stage centre when the player reached it.
class ActionMoviePlayer : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        if (!PlayerAvailable(why)) GTEST_SKIP() << why;
        if (std::system("command -v convert >/dev/null 2>&1") != 0) GTEST_SKIP() << "ImageMagick not installed";
        Dir = std::filesystem::temp_directory_path() / ("qv-action-play-" + std::to_string(getpid()));
        std::filesystem::remove_all(Dir);
        std::filesystem::create_directories(Dir);
    }
    void TearDown() override {
        if (!Dir.empty() && !HasFailure() && !std::getenv("QV_KEEP_RENDER")) std::filesystem::remove_all(Dir);
    }

    std::array<int, 4> Played(const std::string& name, const TFrameTags& extra, uint8_t version = 6) {
        namespace fs = std::filesystem;
        TActionMovie movie(extra, version);
        movie.MakeStream();
        const fs::path swf = Dir / (name + ".swf");
        movie.SaveToFile(swf.string());
        const fs::path out = Dir / name;
        RunPlayerTool("render", {swf.string(), out.string(), "--frames", "1-4", "--mode", "reload",
                                 "--keep-going", "--timeout", "2000"},
                      Dir / (name + ".log"));
        std::array<int, 4> shown{};
        for (int f = 1; f <= 4; ++f) {
            const fs::path png = out / ("frame-000" + std::to_string(f) + ".png");
            shown[size_t(f - 1)] = fs::exists(png) ? CentreColour(png) : kNotReached;
        }
        return shown;
    }

    std::filesystem::path Dir;

private:
    static int CentreColour(const std::filesystem::path& png) {
        const std::filesystem::path raw = png.string() + ".rgb";
        const std::string cmd = "convert '" + png.string() + "' -depth 8 rgb:'" + raw.string() + "'";
        if (std::system(cmd.c_str()) != 0) return kOtherPicture;
        std::ifstream in(raw, std::ios::binary);
        const std::string px((std::istreambuf_iterator<char>(in)), {});
        const size_t i = size_t((kActionStage / 2) * kActionStage + kActionStage / 2) * 3;
        if (px.size() < i + 3) return kOtherPicture;
        const TSWFRGBRec got{uint8_t(px[i]), uint8_t(px[i + 1]), uint8_t(px[i + 2])};
        for (int k = 0; k < 4; ++k)
            if (got == kFrameColors[k]) return k;
        return kOtherPicture;
    }
};

}  // namespace qv::test
