/*
 * Covers the --loop option from GIF to movie: the number of passes a GIF's loop extension asks
 * for, the action bytes built for a number of passes, where the converter places them in the
 * written movie, and the batch flag that turns the option on. Movies are converted inside a
 * per-process temporary folder owned by the fixture, then read back tag by tag with ReadTags, so
 * the checks look at the file as written rather than at the converter's objects.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

#include "app/BatchCli.h"
#include "app/GifConverter.h"
#include "app/MovieLoop.h"
#include "gif/GIFImage.h"
#include "platform/Stream.h"
#include "swf/SWFObject.h"
#include "swf/SWFTools.h"
#include "swf/actions/SWFDoAction.h"
#include "tests/support/GifBuilder.h"

namespace fs = std::filesystem;
using namespace qv;
using namespace qv::test;

namespace {

using Bytes = std::vector<uint8_t>;

// One tag of a movie file: its code and its body bytes, with the tag header removed.
struct TTag {
    uint16_t Code;
    Bytes Body;
};

// The tags of a movie file (plain FWS), header skipped.
std::vector<TTag> ReadTags(const fs::path& file) {
    // The first 8 bytes are signature, version and length; after the frame rectangle the bits are
    // flushed to a byte boundary, and the 4 bytes skipped next hold the frame rate and frame
    // count.
    TMemoryStream s;
    s.LoadFromFile(file.string());
    TBitsEngine e(s);
    s.SetPosition(8);
    e.ReadRect();
    e.FlushBits(false);
    s.SetPosition(s.Position() + 4);
    std::vector<TTag> tags;
    // Tags are read until the stream runs out, each body by the length in its header, so the End
    // tag is the last entry.
    while (e.Remaining() > 0) {
        const TSWFTagHeader h = ReadTagHeader(e);
        tags.push_back({h.TagID, e.ReadBytes(h.Length)});
    }
    return tags;
}

// The three frames use palette indexes 1, 2 and 3; the loop extension and its count are written
// only when loop is true.
TGifPlan ThreeFrames(bool loop, uint16_t count) {
    TGifPlan plan;
    plan.Width = 4;
    plan.Height = 4;
    plan.GlobalMap = {clBlack, clWhite, 0x0000FF, 0x00FF00};
    plan.Loop = loop;
    plan.LoopCount = count;
    for (uint8_t k = 0; k < 3; ++k) plan.Frames.push_back(SolidFrame(0, 0, 4, 4, uint8_t(k + 1)));
    return plan;
}

class MovieLoopTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id in the folder name keeps test processes running at once apart; TearDown
        // removes the folder with everything in it.
        Dir = fs::temp_directory_path() / ("qv-loop-" + std::to_string(getpid()));
        fs::create_directories(Dir);
    }
    void TearDown() override { fs::remove_all(Dir); }

    // EXPECT_TRUE rather than ASSERT records a failed conversion and still returns the path, so
    // the caller's reads then fail on their own.
    fs::path Convert(const TGifPlan& plan, bool loop, const std::string& name) {
        const fs::path gif = Dir / (name + ".gif");
        const fs::path swf = Dir / (name + ".swf");
        WriteGif(gif.string(), plan);
        TGifConverterOptions options;
        options.Loop = loop;
        TGifConverter converter(options);
        EXPECT_TRUE(converter.Convert(gif.string(), swf.string()));
        return swf;
    }

    fs::path Dir;
};

Bytes FileBytes(const fs::path& p) {
    TMemoryStream s;
    s.LoadFromFile(p.string());
    return s.Bytes();
}

}  // namespace

// No loop extension gives one pass, a count of 0 gives 0 (play on forever), and any other count is
// the number of passes, 300 included.
TEST(MovieLoop, PassesFromTheLoopExtension) {
    const struct {
        bool loop;
        uint16_t count;
        int passes;
    } rows[] = {{false, 0, 1}, {true, 0, 0}, {true, 2, 2}, {true, 300, 300}};
    for (const auto& r : rows) {
        const Bytes bytes = BuildGif(ThreeFrames(r.loop, r.count));
        TGIFImage gif;
        TBytesStream s(bytes.data(), int64_t(bytes.size()));
        gif.LoadFromStream(s);
        EXPECT_EQ(GifPlayPasses(gif), r.passes) << r.count;
    }
}

// For 0 passes the list writes nothing and for one pass a single byte; three passes need the
// counting sequence.
TEST(MovieLoop, PassActions) {
    const struct {
        int passes;
        Bytes bytes;
    } rows[] = {
        {0, {}},
        {1, {0x07}},
        // n := n + 1; if n < 3 jump over the Stop.
        {3,
         {0x96, 0x20, 0x00, 0x00, 'q', 'u', 'o', 'r', 'v', 'a', 'n', 'e', 'P', 'a', 's', 's', 'e', 's',
          0x00, 0x00, 'q', 'u', 'o', 'r', 'v', 'a', 'n', 'e', 'P', 'a', 's', 's', 'e', 's', 0x00,
          0x1C, 0x96, 0x05, 0x00, 0x07, 0x01, 0x00, 0x00, 0x00, 0x0A, 0x1D,
          0x96, 0x10, 0x00, 0x00, 'q', 'u', 'o', 'r', 'v', 'a', 'n', 'e', 'P', 'a', 's', 's', 'e', 's',
          0x00, 0x1C, 0x96, 0x05, 0x00, 0x07, 0x03, 0x00, 0x00, 0x00, 0x0F,
          0x9D, 0x02, 0x00, 0x01, 0x00, 0x07}},
    };
    for (const auto& r : rows) {
        TSWFActionList list;
        BuildPassActions(list, r.passes);
        TMemoryStream s;
        TBitsEngine e(s);
        list.WriteActions(e);
        EXPECT_EQ(s.Bytes(), r.bytes) << r.passes;
    }
}

// Without the option the movie is what it always was; with it, the
// actions go into the last frame, before its last ShowFrame.
TEST_F(MovieLoopTest, ActionsOnTheLastFrame) {
    const TGifPlan twice = ThreeFrames(true, 2);
    // Converting with Loop off must match a default conversion byte for byte, so the option
    // changes nothing unless it is on.
    const Bytes plain = FileBytes(Convert(twice, false, "plain"));
    const Bytes defaults = [&] {
        const fs::path gif = Dir / "d.gif", swf = Dir / "d.swf";
        WriteGif(gif.string(), twice);
        TGifConverter converter;
        converter.Convert(gif.string(), swf.string());
        return FileBytes(swf);
    }();
    EXPECT_EQ(plain, defaults);
    // Neither Loop off nor Loop on with a count of 0 writes any DoAction, since endless play needs
    // no actions.
    for (const fs::path& p : {Convert(twice, false, "a"), Convert(ThreeFrames(true, 0), true, "b")})
        for (const TTag& t : ReadTags(p)) EXPECT_NE(t.Code, tagDoAction) << p;

    const struct {
        const char* name;
        TGifPlan plan;
        size_t actionBytes;
    } rows[] = {{"twice", ThreeFrames(true, 2), 82}, {"no loop extension", ThreeFrames(false, 0), 2}};
    for (const auto& r : rows) {
        const std::vector<TTag> tags = ReadTags(Convert(r.plan, true, "loop"));
        // The last three tags must be DoAction, ShowFrame, End, so the actions run on the final
        // frame.
        ASSERT_GE(tags.size(), 3u);
        EXPECT_EQ(tags.back().Code, tagEnd) << r.name;
        EXPECT_EQ(tags[tags.size() - 2].Code, tagShowFrame) << r.name;
        EXPECT_EQ(tags[tags.size() - 3].Code, tagDoAction) << r.name;
        EXPECT_EQ(tags[tags.size() - 3].Body.size(), r.actionBytes) << r.name;
        // Parsed and written again: the same body.
        const Bytes& body = tags[tags.size() - 3].Body;
        // Parsing the body into actions and writing it out again must give the same bytes.
        TSWFDoAction read;
        read.SetParseActions(true);
        read.ReadBodyFromBytes(body.data(), body.size());
        TMemoryStream again;
        TBitsEngine e(again);
        read.WriteBody(e);
        EXPECT_EQ(again.Bytes(), body) << r.name;
        // Exactly one DoAction and three ShowFrames, one per GIF frame: the actions add no frame
        // of their own.
        int frames = 0, actions = 0;
        for (const TTag& t : tags) {
            frames += t.Code == tagShowFrame;
            actions += t.Code == tagDoAction;
        }
        EXPECT_EQ(actions, 1) << r.name;
        EXPECT_EQ(frames, 3) << r.name;
    }
}

// The flag sets Loop only when given, and the usage text lists it.
TEST(MovieLoop, CommandLineOption) {
    EXPECT_TRUE(ParseBatchArguments({"--loop", "a.gif"}).Loop);
    EXPECT_FALSE(ParseBatchArguments({"a.gif"}).Loop);
    EXPECT_NE(BatchUsage().find("--loop"), std::string::npos);
}
