// The page beside a movie that plays it with the Ruffle web player: its
// name, its text, the one copy of the player per folder, and the page as a
// browser shows it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/BatchCli.h"
#include "app/GifConverter.h"
#include "app/HtmlPage.h"
#include "tests/support/EnvSetting.h"
#include "tests/support/ExternalTool.h"
#include "tests/support/GifBuilder.h"
#include "tests/support/ScratchDir.h"

namespace fs = std::filesystem;
using namespace qv;
using namespace qv::test;

namespace {

// Binary mode writes the string's bytes exactly, with no newline translation, and replaces any
// earlier content; the malformed movie headers below depend on that.
void WriteText(const fs::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary);
    out << text;
}

// A stand-in for the player's package: a script, a module, a source map.
fs::path MakePlayerSource(const fs::path& dir) {
    // The package holds a script, a module, a source map and a licence file; the map is there so
    // the copy test can check that it is left out.
    const fs::path player = dir / "player-package";
    fs::create_directories(player);
    WriteText(player / "ruffle.js", "// player");
    WriteText(player / "core.wasm", "wasm");
    WriteText(player / "ruffle.js.map", "{}");
    WriteText(player / "LICENSE_MIT", "MIT");
    return player;
}

}  // namespace

// Only the last extension of the file name is replaced: dots in folder names and earlier dots in
// the file name stay, as in anim.v2.swf giving anim.v2.html, and a name with no extension just
// gains .html.
TEST(HtmlPageTest, PageNameReplacesTheMovieExtension) {
    const struct {
        const char* Movie;
        const char* Page;
    } cases[] = {
        {"out/anim.swf", "out/anim.html"},
        {"anim.swf", "anim.html"},
        {"/a.b/anim.v2.swf", "/a.b/anim.v2.html"},
        {"/a.b/anim", "/a.b/anim.html"},
    };
    // Streaming the movie name into the failure message tells which row failed.
    for (const auto& c : cases) EXPECT_EQ(HtmlPageFileName(c.Movie), c.Page) << c.Movie;
}

// HtmlPageText takes the movie's bare file name and the stage width and height in pixels. The
// player script is loaded from a relative ruffle folder, the movie URL is percent-encoded (the
// space becomes %20) while the title keeps the name as written, and the stage size appears as CSS
// pixels.
TEST(HtmlPageTest, PageLoadsThePlayerBesideItAndTheMovieAtItsSize) {
    const std::string page = HtmlPageText("my anim.swf", 120, 45);
    EXPECT_NE(page.find("<script src=\"ruffle/ruffle.js\"></script>"), std::string::npos);
    EXPECT_NE(page.find("url: \"my%20anim.swf\""), std::string::npos);
    EXPECT_NE(page.find("width: 120px; height: 45px;"), std::string::npos);
    EXPECT_NE(page.find("<title>my anim.swf</title>"), std::string::npos);
}

// The name holds all five HTML-special characters: the title gets entities, the URL gets percent
// codes, and the last check proves the raw sequence appears nowhere in the page.
TEST(HtmlPageTest, NamesThatWouldBreakThePageAreEscaped) {
    const std::string page = HtmlPageText("a\"<b>&'.swf", 1, 1);
    EXPECT_NE(page.find("<title>a&quot;&lt;b&gt;&amp;&#39;.swf</title>"), std::string::npos);
    EXPECT_NE(page.find("url: \"a%22%3Cb%3E%26%27.swf\""), std::string::npos);
    EXPECT_EQ(page.find("a\"<b>"), std::string::npos);
}

// WriteHtmlPage takes the movie path, the stage size and the player source folder, writes the page
// beside the movie, and copies the player into a ruffle folder in the movie's folder.
TEST(HtmlPageTest, CopiesThePlayerOncePerFolderWithoutSourceMaps) {
    TScratchDir scratch("html");
    const fs::path source = MakePlayerSource(scratch.Dir());
    const fs::path out = scratch.Dir() / "out";
    fs::create_directories(out);

    WriteHtmlPage((out / "one.swf").string(), 10, 20, source.string());
    EXPECT_TRUE(fs::is_regular_file(out / "one.html"));
    EXPECT_EQ(ReadTextFile(out / "ruffle" / "ruffle.js"), "// player");
    EXPECT_EQ(ReadTextFile(out / "ruffle" / "core.wasm"), "wasm");
    EXPECT_EQ(ReadTextFile(out / "ruffle" / "LICENSE_MIT"), "MIT");
    // The source map is skipped while the script, module and licence are copied.
    EXPECT_FALSE(fs::exists(out / "ruffle" / "ruffle.js.map"));

    // A second page in the same folder leaves the player that is there alone.
    WriteText(out / "ruffle" / "ruffle.js", "// kept");
    // The copied script now reads "// kept", so any second copy over it would show; the second
    // page must leave it untouched.
    WriteHtmlPage((out / "two.swf").string(), 10, 20, source.string());
    EXPECT_EQ(ReadTextFile(out / "ruffle" / "ruffle.js"), "// kept");
    // The page written to disk is exactly HtmlPageText for the bare file name, so it refers to the
    // movie relative to its own folder.
    EXPECT_EQ(ReadTextFile(out / "two.html"), HtmlPageText("two.swf", 10, 20));
    // Nothing private is left behind.
    for (const auto& entry : fs::directory_iterator(out))
        EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();
}

// An empty source and a source folder that does not exist both throw EHtmlPageError, and neither
// the page nor the ruffle folder is created, so a failed call leaves nothing partly written.
TEST(HtmlPageTest, WithoutAPlayerNoPageIsWritten) {
    TScratchDir scratch("html");
    EXPECT_THROW(WriteHtmlPage(scratch.Path("a.swf"), 1, 1, ""), EHtmlPageError);
    EXPECT_THROW(WriteHtmlPage(scratch.Path("a.swf"), 1, 1, scratch.Path("nothing")), EHtmlPageError);
    EXPECT_FALSE(fs::exists(scratch.Dir() / "a.html"));
    EXPECT_FALSE(fs::exists(scratch.Dir() / "ruffle"));
}

// RufflePlayerSource reads QV_RUFFLE_DIR: for an existing folder it returns the path with a
// trailing slash, for a missing one an empty string, which WriteHtmlPage refuses. Each setting is
// confined to its own block.
TEST(HtmlPageTest, ThePlayerSourceComesFromTheEnvironmentFirst) {
    TScratchDir scratch("html");
    const fs::path source = MakePlayerSource(scratch.Dir());
    {
        TEnvSetting player("QV_RUFFLE_DIR", source.string());
        EXPECT_EQ(RufflePlayerSource(), source.string() + "/");
    }
    {
        TEnvSetting player("QV_RUFFLE_DIR", scratch.Path("missing"));
        EXPECT_EQ(RufflePlayerSource(), "");
    }
}

// The converter with the page turned on, the page opened in headless
// Chromium: the stage shows the movie's first frame.
TEST(HtmlPageTest, BrowserShowsTheFirstFrameOfTheMovie) {
    // The test skips unless node, Chromium, SWFRENDER_HOME with playwright-core and the player
    // package are all present; QV_RUFFLE_DIR then points at that package so the converter copies
    // the real player.
    QV_REQUIRE_TOOLS("node", "chromium");
    const char* home = std::getenv("SWFRENDER_HOME");
    if (!home || !fs::exists(fs::path(home) / "node_modules/playwright-core"))
        GTEST_SKIP() << "SWFRENDER_HOME with playwright-core is not set";
    const fs::path ruffle = fs::path(home) / "node_modules/@ruffle-rs/ruffle";
    if (!fs::exists(ruffle / "ruffle.js")) GTEST_SKIP() << "no Ruffle player in " << home;
    TEnvSetting player("QV_RUFFLE_DIR", ruffle.string());

    TScratchDir scratch("html-browser");
    // First frame: red left half, blue right half, shown for 10 s; then green.
    const int w = 32, h = 24;
    TGifPlan plan;
    plan.Width = w;
    plan.Height = h;
    plan.GlobalMap = {RGBColor(255, 0, 0), RGBColor(0, 0, 255), RGBColor(0, 255, 0)};
    TGifFramePlan first = SolidFrame(0, 0, w, h, 0);
    for (int y = 0; y < h; ++y)
        for (int x = w / 2; x < w; ++x) first.Pixels[size_t(y * w + x)] = 1;
    // A delay of 1000 hundredths keeps the first frame on screen for 10 s, long enough for the
    // shot to land on it before the green frame.
    first.Delay = 1000;
    plan.Frames = {first, SolidFrame(0, 0, w, h, 2)};
    WriteGif(scratch.Path("two colours.gif"), plan);

    TGifConverterOptions options;
    // With HtmlPage on, Convert also writes the page and the player beside the movie; the space in
    // the name exercises the URL encoding in a real browser.
    options.HtmlPage = true;
    TGifConverter converter(options);
    ASSERT_TRUE(converter.Convert(scratch.Path("two colours.gif"), scratch.Path("two colours.swf")));
    ASSERT_TRUE(fs::exists(scratch.Dir() / "two colours.html"));
    ASSERT_TRUE(fs::exists(scratch.Dir() / "ruffle" / "ruffle.js"));

    const fs::path script = fs::path(QV_SOURCE_ROOT) / "tests/app/html_page_shot.mjs";
    const fs::path pixels = scratch.Dir() / "pixels.txt", log = scratch.Dir() / "node.log";
    // The script gets the folder, the page name and the stage size; on a nonzero status the log is
    // printed so the browser failure can be seen.
    const int status = RunTool({"node", script.string(), scratch.Dir().string(), "two colours.html",
                                std::to_string(w), std::to_string(h)},
                               pixels, log);
    ASSERT_EQ(status, 0) << ReadTextFile(log);
    std::istringstream rows(ReadTextFile(pixels));
    int y = 0;
    // pixels.txt holds one line per stage row with one hex colour per pixel; every row must have
    // exactly w cells and there must be exactly h rows, so a stage of the wrong size fails as
    // well.
    for (std::string row; std::getline(rows, row); ++y) {
        std::istringstream cells(row);
        int x = 0;
        for (std::string cell; cells >> cell; ++x)
            ASSERT_EQ(cell, x < w / 2 ? "ff0000" : "0000ff") << "pixel " << x << "," << y;
        ASSERT_EQ(x, w) << "row " << y;
    }
    EXPECT_EQ(y, h);
}

// The --html flag reaches the converter through the batch options, and the player check runs
// before any movie is written.
TEST(HtmlPageTest, BatchOptionWritesAPageBesideEachMovie) {
    TScratchDir scratch("html-batch");
    const fs::path source = MakePlayerSource(scratch.Dir());
    TGifPlan plan;
    plan.Width = 3;
    plan.Height = 2;
    plan.GlobalMap = {RGBColor(1, 2, 3), RGBColor(4, 5, 6)};
    plan.Frames = {SolidFrame(0, 0, 3, 2, 1)};
    WriteGif(scratch.Path("a.gif"), plan);
    fs::create_directories(scratch.Dir() / "out");
    // BatchMain gets its converter from this factory, which turns the parsed Html flag into the
    // converter's HtmlPage option.
    auto factory = [](const TBatchOptions& batch) {
        TGifConverterOptions options;
        options.HtmlPage = batch.Html;
        return std::make_unique<TGifConverter>(options);
    };
    const std::vector<std::string> args = {"--html", "-q", "-o", scratch.Path("out"), scratch.Path("a.gif")};
    EXPECT_TRUE(ParseBatchArguments(args).Html);
    EXPECT_FALSE(ParseBatchArguments({"a.gif"}).Html);
    {
        // Without a player nothing is converted.
        TEnvSetting player("QV_RUFFLE_DIR", scratch.Path("missing"));
        std::ostringstream out, err;
        // With the player folder missing, BatchMain returns 2, the error mentions Ruffle, and
        // a.swf does not exist, so the check comes before any conversion.
        EXPECT_EQ(BatchMain(args, factory, out, err, false), 2);
        EXPECT_NE(err.str().find("Ruffle"), std::string::npos) << err.str();
        EXPECT_FALSE(fs::exists(scratch.Dir() / "out" / "a.swf"));
    }
    TEnvSetting player("QV_RUFFLE_DIR", source.string());
    std::ostringstream out, err;
    // The page's stage size, 3 by 2, comes from the GIF's size carried into the movie.
    ASSERT_EQ(BatchMain(args, factory, out, err, false), 0) << err.str();
    EXPECT_TRUE(fs::exists(scratch.Dir() / "out" / "a.swf"));
    EXPECT_EQ(ReadTextFile(scratch.Dir() / "out" / "a.html"), HtmlPageText("a.swf", 3, 2));
    EXPECT_TRUE(fs::exists(scratch.Dir() / "out" / "ruffle" / "ruffle.js"));
}

namespace {

// A movie of a one-frame GIF of that size, plain or zlib-compressed.
void WriteSmallMovie(const std::string& gif, const std::string& movie, int w, int h, bool compressed) {
    // The plan's sizes are 16-bit, hence the casts; ASSERT_TRUE in this void helper only returns
    // from the helper, so the calling test goes on after recording the failure.
    TGifPlan plan;
    plan.Width = uint16_t(w);
    plan.Height = uint16_t(h);
    plan.GlobalMap = {RGBColor(10, 20, 30), RGBColor(40, 50, 60)};
    plan.Frames = {SolidFrame(0, 0, uint16_t(w), uint16_t(h), 1)};
    WriteGif(gif, plan);
    TGifConverterOptions options;
    options.Compressed = compressed;
    ASSERT_TRUE(TGifConverter(options).Convert(gif, movie));
}

}  // namespace

// MovieStageSize reads the stage rectangle from the header, inflating it first when the signature
// is CWS; the loop checks each signature and that the 37 by 11 GIF gives a 37 by 11 stage.
TEST(HtmlPageTest, StageSizeComesFromThePlainOrCompressedMovieHeader) {
    TScratchDir scratch("html-stage");
    for (const bool compressed : {false, true}) {
        const std::string movie = scratch.Path(compressed ? "c.swf" : "f.swf");
        WriteSmallMovie(scratch.Path("a.gif"), movie, 37, 11, compressed);
        EXPECT_EQ(ReadTextFile(movie).substr(0, 3), compressed ? "CWS" : "FWS");
        const TStageSize size = MovieStageSize(movie);
        EXPECT_EQ(size.Width, 37) << movie;
        EXPECT_EQ(size.Height, 11) << movie;
    }
}

TEST(HtmlPageTest, StageSizeOfWhatIsNoMovieIsAnError) {
    TScratchDir scratch("html-stage");
    // FWS, version 6, length 30, RECT with Nbits 15 but only two bytes of it.
    const std::string cutRect("FWS\x06\x1e\x00\x00\x00\x78\x00", 10);
    // A zero-size stage: Nbits 0.
    const std::string emptyStage("FWS\x06\x1e\x00\x00\x00\x00\x00\x00", 11);
    // Bytes is a std::string built with an explicit length so the embedded zero bytes are kept
    // instead of ending the literal.
    const struct {
        const char* Name;
        std::string Bytes;
    } cases[] = {
        {"empty", ""},
        {"gif", "GIF89a\x01\x00\x01\x00"},
        {"short header", "FWS\x06"},
        {"cut rect", cutRect},
        {"empty stage", emptyStage},
        {"damaged zlib", std::string("CWS\x06\x1e\x00\x00\x00\xff\xff\xff\xff", 12)},
    };
    // One file, bad.swf, is overwritten for each case; every case, and a file that does not exist,
    // must throw EHtmlPageError.
    for (const auto& c : cases) {
        WriteText(scratch.Dir() / "bad.swf", c.Bytes);
        EXPECT_THROW(MovieStageSize(scratch.Path("bad.swf")), EHtmlPageError) << c.Name;
    }
    EXPECT_THROW(MovieStageSize(scratch.Path("missing.swf")), EHtmlPageError);
}

// WritePreviewFolder copies the movie into the given folder, writes its page with the stage size
// read from the movie, copies the player there, and returns the page's file name.
TEST(HtmlPageTest, PreviewFolderHoldsTheMovieItsPageAndThePlayer) {
    TScratchDir scratch("html-preview");
    const fs::path source = MakePlayerSource(scratch.Dir());
    const fs::path folder = scratch.Dir() / "preview";
    fs::create_directories(folder);
    fs::create_directories(scratch.Dir() / "out");
    const std::string movie = scratch.Path("out/my anim.swf");
    WriteSmallMovie(scratch.Path("a.gif"), movie, 9, 4, false);

    EXPECT_EQ(WritePreviewFolder(movie, folder.string(), source.string()), "my anim.html");
    EXPECT_EQ(ReadTextFile(folder / "my anim.swf"), ReadTextFile(movie));
    EXPECT_EQ(ReadTextFile(folder / "my anim.html"), HtmlPageText("my anim.swf", 9, 4));
    EXPECT_EQ(ReadTextFile(folder / "ruffle" / "ruffle.js"), "// player");
    // Nothing is written beside the movie itself.
    EXPECT_FALSE(fs::exists(scratch.Dir() / "out" / "my anim.html"));
    EXPECT_FALSE(fs::exists(scratch.Dir() / "out" / "ruffle"));

    // A new movie of that name replaces the one there, page and all.
    WriteSmallMovie(scratch.Path("a.gif"), movie, 5, 6, true);
    // The second movie under the same name is compressed and 5 by 6; the copy and the page are
    // both replaced, and the page's size now comes from the CWS header.
    EXPECT_EQ(WritePreviewFolder(movie, folder.string(), source.string()), "my anim.html");
    EXPECT_EQ(ReadTextFile(folder / "my anim.swf"), ReadTextFile(movie));
    EXPECT_EQ(ReadTextFile(folder / "my anim.html"), HtmlPageText("my anim.swf", 5, 6));
    for (const auto& entry : fs::directory_iterator(folder))
        EXPECT_NE(entry.path().filename().string()[0], '.') << entry.path();

    // What is no movie gets no page.
    WriteText(scratch.Dir() / "out" / "text.swf", "hello");
    // A file whose content is plain text throws, and no page is written for it.
    EXPECT_THROW(WritePreviewFolder(scratch.Path("out/text.swf"), folder.string(), source.string()),
                 EHtmlPageError);
    EXPECT_FALSE(fs::exists(folder / "text.html"));
}
